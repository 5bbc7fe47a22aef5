/*
 * Installs a message-box handler that records each request and returns a preset answer, until the
 * recorder is destroyed.
 */
#include "tests/support/box_recorder.h"

namespace zarvo::test {

BoxRecorder::BoxRecorder(MessageBox::Answer answer) : m_answer(answer) {
    MessageBox::setHandler([this](const MessageBox::Request& request) {
        ShownBox box{request.text.toStdString(), request.caption.toStdString(), request.buttons,
                     request.icon, request.systemModal};
        m_boxes.push_back(box);
        if (m_whileOpen) {
            m_whileOpen(box);
        }
        // Read after the action has run, so a setAnswer() made there already decides this box.
        return m_answer;
    });
}

BoxRecorder::~BoxRecorder() {
    MessageBox::setHandler(nullptr);
}

std::vector<std::string> BoxRecorder::texts() const {
    std::vector<std::string> texts;
    for (const ShownBox& box : m_boxes) {
        texts.push_back(box.text);
    }
    return texts;
}

}  // namespace zarvo::test
