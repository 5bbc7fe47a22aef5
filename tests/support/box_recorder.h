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
    explicit BoxRecorder(MessageBox::Answer answer = MessageBox::Ok);
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    void setAnswer(MessageBox::Answer answer) { answer_ = answer; }
    void whileOpen(std::function<void(const ShownBox&)> action) { whileOpen_ = std::move(action); }

    const std::vector<ShownBox>& boxes() const { return boxes_; }
    std::vector<std::string> texts() const;
    void clear() { boxes_.clear(); }

private:
    MessageBox::Answer answer_;
    std::function<void(const ShownBox&)> whileOpen_;
    std::vector<ShownBox> boxes_;
};

}  // namespace zarvo::test
