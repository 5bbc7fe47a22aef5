#include "desktop/keyring.h"

#include <qt6keychain/keychain.h>

#include <cstdio>
#include <utility>

namespace zarvo {

namespace {

KeyringOutcome OutcomeOf(const QKeychain::Job& job) {
    switch (job.error()) {
        case QKeychain::NoError:
            return KeyringOutcome::Done;
        case QKeychain::EntryNotFound:
            return KeyringOutcome::NotFound;
        default:
            break;
    }
    // The reason goes to standard error; it names the service, never the password.
    std::fprintf(stderr, "desktop keyring: %s\n", job.errorString().toUtf8().constData());
    return KeyringOutcome::Unavailable;
}

// A job deletes itself once it has finished. It is never a child of `context`: a job deleted
// while the Secret Service works on it would be called back after it is gone.
template <typename Job>
Job* MakeJob(const KeyringEntry& entry) {
    auto* job = new Job(QString::fromStdString(entry.service));
    job->setAutoDelete(true);
    job->setKey(QString::fromStdString(entry.userName));
    return job;
}

template <typename Job, typename Handler>
void Run(Job* job, QObject* context, Handler handler) {
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [job, handler = std::move(handler)](QKeychain::Job*) { handler(*job); });
    job->start();
}

}  // namespace

void ReadKeyringPassword(const KeyringEntry& entry, QObject* context,
                         std::function<void(KeyringRead)> done) {
    Run(MakeJob<QKeychain::ReadPasswordJob>(entry), context,
        [done = std::move(done)](const QKeychain::ReadPasswordJob& job) {
            KeyringRead read{.outcome = OutcomeOf(job)};
            if (read.outcome == KeyringOutcome::Done) {
                read.password = job.textData().toStdString();
            }
            done(std::move(read));
        });
}

void WriteKeyringPassword(const KeyringEntry& entry, const std::string& password, QObject* context,
                          std::function<void(KeyringOutcome)> done) {
    auto* job = MakeJob<QKeychain::WritePasswordJob>(entry);
    job->setTextData(QString::fromStdString(password));
    Run(job, context, [done = std::move(done)](const QKeychain::WritePasswordJob& written) {
        done(OutcomeOf(written));
    });
}

void DeleteKeyringPassword(const KeyringEntry& entry, QObject* context,
                           std::function<void(KeyringOutcome)> done) {
    Run(MakeJob<QKeychain::DeletePasswordJob>(entry), context,
        [done = std::move(done)](const QKeychain::DeletePasswordJob& job) {
            done(OutcomeOf(job));
        });
}

}  // namespace zarvo
