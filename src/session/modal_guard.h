// Every modal interaction of the program (message boxes, the about box, the settings dialog, file
// dialogs) opens through RunModal, so that the monitoring session learns of it in one place and
// holds its timer ticks and 立即刷新 back until the last one has closed.
#pragma once

#include <QObject>
#include <QString>

#include <utility>

class QWidget;

namespace zarvo {

// Tells when a modal interaction opens and closes. Modality is a matter of the whole
// application (Qt blocks every other window), so there is one tracker per process.
class ModalTracker : public QObject {
    Q_OBJECT
public:
    static ModalTracker& instance();

    // Marks one modal interaction as open for its lifetime.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

signals:
    void opened();
    void closed();
};

// Runs `show`, which opens something modal and returns once it has closed, and returns its result.
template <typename Show>
decltype(auto) RunModal(Show&& show) {
    const ModalTracker::Scope scope;
    return std::forward<Show>(show)();
}

}  // namespace zarvo
