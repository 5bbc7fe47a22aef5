// SIGTERM (what a logout sends) and SIGINT (Ctrl+C) end the program as a confirmed exit does,
// not where the signal finds it. The handler only writes a byte into a pipe; the event loop reads
// it and tells through `received`, where any work is safe.
#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace zarvo {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Catches both signals from now on. A second one, while the first is being handled, ends
    // the program at once, as the signal's default does.
    explicit TerminationSignals(QObject* parent = nullptr);
    // Gives both signals back their default action.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    // One of the signals arrived; `signal` is its number.
    void received(int signal);

private:
    void readPipe();

    int m_readEnd = -1;
    int m_writeEnd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace zarvo
