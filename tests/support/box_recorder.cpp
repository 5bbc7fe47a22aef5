/*
 * Installs a process-wide message-box handler for the recorder's lifetime; the handler points back
 * at the recorder, so the destructor has to remove it.
 */
#include "tests/support/box_recorder.h"

namespace zarvo::test {

BoxRecorder::BoxRecorder(MessageBox::Answer answer) : answer_(answer) {
    MessageBox::setHandler([this](const MessageBox::Request& request) {
        ShownBox box{request.text.toStdString(), request.caption.toStdString(), request.buttons,
                     request.icon, request.systemModal};
        boxes_.push_back(box);
        // Runs after recording and before `answer_` is read, so the action can still change this
        // box's answer.
        if (whileOpen_) {
            whileOpen_(box);
        }
        return answer_;
    });
}

BoxRecorder::~BoxRecorder() {
    MessageBox::setHandler(nullptr);
}

std::vector<std::string> BoxRecorder::texts() const {
    std::vector<std::string> texts;
    for (const ShownBox& box : boxes_) {
        texts.push_back(box.text);
    }
    return texts;
}

}  // namespace zarvo::test
