#include "app/termination_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace zarvo {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The write end of the pipe: the one thing a signal handler may reach, so it is the process's
// by nature, as the signal's disposition is.
std::atomic<int> g_signalPipe{-1};

// Only async-signal-safe work: one write, errno kept for the code the signal interrupted.
extern "C" void OnTerminationSignal(int signal) {
    const int savedErrno = errno;
    const int pipe = g_signalPipe.load(std::memory_order_relaxed);
    if (pipe >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(pipe, &byte, 1);
    }
    errno = savedErrno;
}

void SetAction(void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "SIGTERM and SIGINT end the program at once: no pipe (%s)\n",
                     std::strerror(errno));
        return;
    }
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    g_signalPipe.store(m_writeEnd);
    // SA_RESETHAND: the handler runs once; a second signal takes the default action.
    SetAction(OnTerminationSignal, SA_RESTART | SA_RESETHAND);
}

TerminationSignals::~TerminationSignals() {
    if (m_writeEnd < 0) {
        return;
    }
    SetAction(SIG_DFL, 0);
    g_signalPipe.store(-1);
    m_notifier.reset();
    ::close(m_readEnd);
    ::close(m_writeEnd);
}

void TerminationSignals::readPipe() {
    unsigned char byte = 0;
    int last = 0;
    while (::read(m_readEnd, &byte, 1) == 1) {
        last = byte;
    }
    if (last != 0) {
        emit received(last);
    }
}

}  // namespace zarvo
