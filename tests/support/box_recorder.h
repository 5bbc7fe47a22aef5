// Answers and records every message box of a test through the message-box seam.
#pragma once

#include "ui/message_box.h"

#include <functional>
#include <string>
#include <vector>

namespace zarvo::test {

struct ShownBox {
    std::string text;
    std::string caption;
    MessageBox::Buttons buttons;
    MessageBox::Icon icon;
    bool systemModal;
};

class BoxRecorder {
public:
    // Every box is recorded and answered with `answer`; `whileOpen`, when given, runs where the
    // box would be open (so a test can look at the window or fire a timer from there).
    explicit BoxRecorder(MessageBox::Answer answer = QMessageBox::Ok);
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    void setAnswer(MessageBox::Answer answer) { m_answer = answer; }
    void whileOpen(std::function<void(const ShownBox&)> action) { m_whileOpen = std::move(action); }

    const std::vector<ShownBox>& boxes() const { return m_boxes; }
    std::vector<std::string> texts() const;
    void clear() { m_boxes.clear(); }

private:
    MessageBox::Answer m_answer;
    std::function<void(const ShownBox&)> m_whileOpen;
    std::vector<ShownBox> m_boxes;
};

}  // namespace zarvo::test
