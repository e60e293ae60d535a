// A question with a line of text for its answer: a dialog made from a
// template in memory, so that the program needs no resource for it.

#include "toolkit/win32/question_win.h"

#include <vector>

#include "base/utf8_win.h"

namespace quorlin::toolkit {
namespace {

constexpr int kField = 100;

// The words of a DLGTEMPLATE and its items, laid out as the system reads them.
class Template {
 public:
  void word(WORD value) { words_.push_back(value); }
  void dword(DWORD value) {
    word(LOWORD(value));
    word(HIWORD(value));
  }
  void text(const std::wstring& value) {
    for (const wchar_t c : value) {
      word(static_cast<WORD>(c));
    }
    word(0);
  }
  void align() {
    if (words_.size() % 2 != 0) {
      word(0);
    }
  }
  void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD kind,
            const std::wstring& title) {
    align();
    dword(style | WS_CHILD | WS_VISIBLE);
    dword(0);
    for (const short value : {x, y, cx, cy}) {
      word(static_cast<WORD>(value));
    }
    word(id);
    word(0xFFFF);
    word(kind);
    text(title);
    word(0);
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  std::vector<WORD> words_;
};

struct Asked {
  std::wstring initial;
  std::wstring answer;
};

INT_PTR CALLBACK question_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* asked = reinterpret_cast<Asked*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      SetDlgItemTextW(dialog, kField, reinterpret_cast<Asked*>(lparam)->initial.c_str());
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK && asked != nullptr) {
        HWND field = GetDlgItem(dialog, kField);
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
        asked->answer = text;
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

std::optional<std::string> ask_line(HWND owner, const std::string& title,
                                    const std::string& question, const std::string& initial) {
  Template form;
  form.dword(DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  form.dword(0);
  form.word(4);
  for (const WORD value : {WORD{0}, WORD{0}, WORD{240}, WORD{62}}) {
    form.word(value);
  }
  form.word(0);
  form.word(0);
  form.text(base::wide_of_utf8(title));
  form.word(8);
  form.text(L"MS Shell Dlg");
  form.item(SS_LEFT | SS_NOPREFIX, 7, 7, 226, 10, 0xFFFF, 0x0082, base::wide_of_utf8(question));
  form.item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 20, 226, 12, kField, 0x0081, L"");
  form.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 126, 40, 50, 14, IDOK, 0x0080, L"OK");
  form.item(BS_PUSHBUTTON | WS_TABSTOP, 183, 40, 50, 14, IDCANCEL, 0x0080, L"Cancel");
  Asked asked{base::wide_of_utf8(initial), {}};
  const INT_PTR chosen =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), form.get(), owner, question_procedure,
                              reinterpret_cast<LPARAM>(&asked));
  if (chosen != IDOK) {
    return std::nullopt;
  }
  return base::utf8_of_wide(asked.answer);
}

}  // namespace quorlin::toolkit
