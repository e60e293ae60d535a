#include "toolkit/win32/code_colouring_win.h"

#include <algorithm>
#include <cstdint>

#include "toolkit/line_looks.h"
#include "toolkit/text_codec.h"

namespace quorlin::toolkit::win32 {

bool is_dark(COLORREF colour) {
  return GetRValue(colour) * 299 + GetGValue(colour) * 587 + GetBValue(colour) * 114 < 128'000;
}

COLORREF colour_of(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

CHARFORMAT2W format_of(TextStyle style, bool dark) {
  const TextLook look = text_look(style);
  CHARFORMAT2W format = {};
  format.cbSize = sizeof format;
  format.dwMask = CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINETYPE;
  format.dwEffects = (look.coloured ? 0 : CFE_AUTOCOLOR) | (look.bold ? CFE_BOLD : 0) |
                     (look.italic ? CFE_ITALIC : 0);
  format.crTextColor = colour_of(dark ? look.dark : look.light);
  format.bUnderlineType = look.wavy ? CFU_UNDERLINEWAVE : CFU_UNDERLINENONE;
  return format;
}

LONG state_before(const CodeEditor& editor, std::size_t line) {
  return line > 0 && editor.states[line - 1] != kNoState ? editor.states[line - 1] : 0;
}

void format_range(HWND control, CodeEditor& editor, std::size_t begin, std::size_t end,
                  TextStyle style) {
  ITextFont* font = editor.fonts[static_cast<int>(style)];
  keep_out_of_undo(editor);
  if (editor.range == nullptr || font == nullptr) {
    keep_selection(control, editor);
    select(control, static_cast<LONG>(begin), static_cast<LONG>(end));
    SendMessageW(control, EM_SETCHARFORMAT, SCF_SELECTION,
                 reinterpret_cast<LPARAM>(&editor.formats[static_cast<int>(style)]));
    return;
  }
  editor.range->SetRange(static_cast<LONG>(begin), static_cast<LONG>(end));
  editor.range->SetFont(font);
}

void colour_line(HWND control, CodeEditor& editor, std::size_t line, std::string_view text) {
  std::vector<StyledSpan> spans;
  editor.sheet->colourer()(text, static_cast<int>(state_before(editor, line)), spans);
  std::string wanted = looks_of(text.size(), spans);
  const std::size_t start = editor.lines.start(line);
  for (const StyledSpan& stretch : looks_to_set(wanted, editor.looks[line])) {
    format_range(control, editor, start + stretch.range.begin, start + stretch.range.end,
                 stretch.style);
  }
  editor.looks[line] = std::move(wanted);
  editor.coloured[line] = true;
}

std::pair<std::size_t, std::size_t> shown_lines(HWND control, const CodeEditor& editor) {
  RECT client = {};
  GetClientRect(control, &client);
  const auto first = static_cast<std::size_t>(SendMessageW(control, EM_GETFIRSTVISIBLELINE, 0, 0));
  POINTL corner = {client.right - 1, client.bottom - 1};
  const auto last_offset = static_cast<std::size_t>(
      SendMessageW(control, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&corner)));
  return {first, std::max(first, editor.lines.line_of(last_offset))};
}

void colour_shown(HWND control, CodeEditor& editor) {
  if (!editor.sheet->colourer()) {
    return;
  }
  CodeEditor::View view;
  view.uncoloured = editor.uncoloured;
  SendMessageW(control, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&view.scroll));
  GetClientRect(control, &view.client);
  if (view == editor.coloured_view) {
    return;
  }
  editor.coloured_view = view;
  const auto [first, shown_last] = shown_lines(control, editor);
  const std::size_t last = std::min(shown_last + 1, editor.coloured.size());
  bool any = false;
  for (std::size_t line = first; line < last; ++line) {
    any = any || !editor.coloured[line];
  }
  if (!any) {
    return;
  }
  const Quietly quietly(control, editor);
  for (std::size_t line = first; line < last; ++line) {
    if (!editor.coloured[line]) {
      colour_line(control, editor, line, line_text(control, editor, line));
    }
  }
}

std::size_t restate(HWND control, CodeEditor& editor, std::size_t from, std::string_view changed,
                    LONG entering) {
  if (!editor.sheet->colourer()) {
    return from;
  }
  std::vector<StyledSpan> spans;
  std::size_t at = 0;
  for (std::size_t line = from; line < editor.lines.count(); ++line) {
    const bool in_change = at <= changed.size() && (line == from || at < changed.size());
    std::string own;
    std::string_view text;
    if (in_change) {
      text = take_line(changed, at);
    } else {
      if (entering != kNoState && state_before(editor, line) == entering) {
        return line;
      }
      entering = editor.states[line];
      own = line_text(control, editor, line);
      text = own;
    }
    spans.clear();
    const auto after = static_cast<LONG>(
        editor.sheet->colourer()(text, static_cast<int>(state_before(editor, line)), spans));
    if (!in_change && after == editor.states[line]) {
      return line;
    }
    editor.states[line] = after;
    editor.coloured[line] = false;
  }
  return editor.lines.count();
}

void start_over(HWND control, CodeEditor& editor) {
  const std::u16string all = native_range(control, 0, text_length(control));
  editor.lines = LineTable(all);
  editor.known_line = static_cast<std::size_t>(-1);
  editor.states.assign(editor.lines.count(), kNoState);
  editor.coloured.assign(editor.lines.count(), false);
  editor.looks.assign(editor.lines.count(), std::string());
  restate(control, editor, 0, eight_bit_marked(all), kNoState);
}

COLORREF mark_colour(MarkKind kind) {
  const bool dark = is_dark(GetSysColor(COLOR_WINDOW));
  return kind == MarkKind::kLine ? (dark ? RGB(0x5a, 0x1e, 0x1e) : RGB(0xff, 0xe0, 0xe0))
                                 : (dark ? RGB(0x2a, 0x4a, 0x7a) : RGB(0xc8, 0xdc, 0xff));
}

std::string looks_of(const CodeEditor& editor, LineTable::Lines lines) {
  std::string looks;
  for (std::size_t line = lines.first; line <= lines.last; ++line) {
    const std::size_t size = editor.lines.end(line) - editor.lines.start(line);
    const std::string& look = editor.looks[line];
    looks += look.size() == size ? look : std::string(size, kUnknownLook);
    if (line + 1 < editor.lines.count()) {
      looks += kLineEndLook;
    }
  }
  return looks;
}

void replace_lines(CodeEditor& editor, LineTable::Lines gone, std::size_t made,
                   const std::string& looks, std::u16string_view text) {
  const auto first = static_cast<std::ptrdiff_t>(gone.first);
  const auto after = static_cast<std::ptrdiff_t>(gone.last + 1);
  editor.states.erase(editor.states.begin() + first, editor.states.begin() + after);
  editor.states.insert(editor.states.begin() + first, made, kNoState);
  editor.coloured.erase(editor.coloured.begin() + first, editor.coloured.begin() + after);
  editor.coloured.insert(editor.coloured.begin() + first, made, false);
  std::vector<std::string> new_looks;
  for (std::size_t at = 0; at <= text.size() && new_looks.size() < made;) {
    const std::size_t begin = at;
    const std::size_t size = take_line(text, at).size();
    // Looks that do not fit the new text are not known.
    new_looks.push_back(looks.size() == text.size() ? looks.substr(begin, size)
                                                    : std::string(size, kUnknownLook));
  }
  new_looks.resize(made);
  editor.looks.erase(editor.looks.begin() + first, editor.looks.begin() + after);
  editor.looks.insert(editor.looks.begin() + first, new_looks.begin(), new_looks.end());
}

void make_fonts(CodeEditor& editor) {
  if (FAILED(editor.document->Range(0, 0, &editor.range))) {
    editor.range = nullptr;
    return;
  }
  ITextFont* font = nullptr;
  if (FAILED(editor.range->GetFont(&font))) {
    return;
  }
  for (int k = 0; k < 8; ++k) {
    const TextLook look = text_look(static_cast<TextStyle>(k));
    ITextFont* made = nullptr;
    if (look.wavy || FAILED(font->GetDuplicate(&made))) {
      continue;
    }
    made->Reset(tomUndefined);
    made->SetForeColor(look.coloured ? static_cast<LONG>(editor.formats[k].crTextColor)
                                     : LONG{tomAutoColor});
    made->SetBold(look.bold ? tomTrue : tomFalse);
    made->SetItalic(look.italic ? tomTrue : tomFalse);
    made->SetUnderline(tomFalse);
    editor.fonts[k] = made;
  }
  for (int k = 0; k < 3; ++k) {
    ITextFont* made = nullptr;
    if (SUCCEEDED(font->GetDuplicate(&made))) {
      made->Reset(tomUndefined);
      made->SetBackColor(
          k == 2 ? LONG{tomAutoColor}
                 : static_cast<LONG>(mark_colour(k == 0 ? MarkKind::kLine : MarkKind::kPair)));
      editor.backs[k] = made;
    }
  }
  font->Release();
}

}  // namespace quorlin::toolkit::win32
