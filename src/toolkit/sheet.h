#pragma once

// The toolkit's sheets: gadgets (editors, buttons) and layouts that arrange
// them. A sheet belongs to the frame manager that was current when it was
// made, and to the frame whose window shows it, once one does.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorlin::toolkit {

class FrameManager;
class SimpleFrame;

// Raised when an object is not of the kind an operation needs.
class TypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AbstractSheet {
 public:
  virtual ~AbstractSheet() = default;
};

class Sheet : public AbstractSheet {
 public:
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  FrameManager& frame_manager() const { return *manager_; }
  SimpleFrame* frame() const { return frame_; }
  void attach(SimpleFrame& frame);
  virtual const char* kind() const = 0;

 protected:
  // Throws when no frame manager is current.
  Sheet();
  // Tells the manager; call last in the most derived constructor.
  void announce();

 private:
  FrameManager* manager_;
  SimpleFrame* frame_ = nullptr;
};

// A gadget that holds text: the editors.
class TextGadget : public Sheet {
 public:
  // The text before a window shows the gadget; afterwards the widget holds it.
  std::string& stored_text() { return stored_text_; }

 private:
  std::string stored_text_;
};

class TextEditor final : public TextGadget {
 public:
  TextEditor() { announce(); }
  const char* kind() const override { return "text-editor"; }
};

class RichTextEditor final : public TextGadget {
 public:
  RichTextEditor() { announce(); }
  const char* kind() const override { return "rich-text-editor"; }
};

using ActivateCallback = std::function<void(Sheet& gadget)>;

struct PushButtonOptions {
  std::string label;
  ActivateCallback activate_callback;
};

class PushButton final : public Sheet {
 public:
  explicit PushButton(PushButtonOptions options) : options_(std::move(options)) { announce(); }
  const char* kind() const override { return "push-button"; }
  const std::string& label() const { return options_.label; }
  const ActivateCallback& activate_callback() const { return options_.activate_callback; }

 private:
  PushButtonOptions options_;
};

class Layout : public Sheet {
 public:
  const std::vector<std::shared_ptr<Sheet>>& children() const { return children_; }

 protected:
  explicit Layout(std::vector<std::shared_ptr<Sheet>> children) : children_(std::move(children)) {}

 private:
  std::vector<std::shared_ptr<Sheet>> children_;
};

struct LayoutOptions {
  std::vector<std::shared_ptr<Sheet>> children;
};

class RowLayout final : public Layout {
 public:
  explicit RowLayout(LayoutOptions options) : Layout(std::move(options.children)) { announce(); }
  const char* kind() const override { return "row-layout"; }
};

class ColumnLayout final : public Layout {
 public:
  explicit ColumnLayout(LayoutOptions options) : Layout(std::move(options.children)) { announce(); }
  const char* kind() const override { return "column-layout"; }
};

// The frame whose window holds the sheet; throws when it is in none.
SimpleFrame& sheet_frame(const Sheet& sheet);

}  // namespace quorlin::toolkit
