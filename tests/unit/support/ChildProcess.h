#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

#include <sys/resource.h>

namespace arvel::test {

// What a child process gave: whether it ended by itself (not killed, not
// timed out), its exit status, and what it wrote.
struct ChildRun {
    bool ended = false;
    int status = -1;
    QByteArray output; // standard output, and the errors too when merged
    QByteArray errors; // standard error when not merged

    bool succeeded() const { return ended && status == 0; }
};

// Runs a program (usually this test binary again, in a mode of its own) and
// waits up to timeoutMs for it to end.
inline ChildRun
runChild(const QString &program, const QStringList &arguments, int timeoutMs,
         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
         QProcess::ProcessChannelMode channels = QProcess::SeparateChannels)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(channels);
    child.start(program, arguments);
    ChildRun run;
    run.ended = child.waitForFinished(timeoutMs) && child.exitStatus() == QProcess::NormalExit;
    if (run.ended)
        run.status = child.exitCode();
    run.output = child.readAllStandardOutput();
    run.errors = child.readAllStandardError();
    return run;
}

// This test binary (or a copy of it) run again with the environment
// changed, its output merged: it passes when the child does and prints the line.
#define QVERIFY_CHILD_PASSES(program, arguments, environment, timeoutMs, line)                     \
    do {                                                                                           \
        const arvel::test::ChildRun child_ = arvel::test::runChild(                                \
            (program), (arguments), (timeoutMs), (environment), QProcess::MergedChannels);         \
        QVERIFY2(child_.succeeded(), child_.output.constData());                                   \
        QVERIFY2(child_.output.contains(line), child_.output.constData());                         \
    } while (false)

// For a child: no file it writes may grow past this many bytes; a write
// past that fails (instead of killing the process). False if refused.
inline bool limitFileSize(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit fileSize{bytes, bytes};
    return setrlimit(RLIMIT_FSIZE, &fileSize) == 0;
}

// The command that runs a program as the unprivileged user nobody, from root.
inline QStringList asNobody(const QString &setpriv, const QString &program,
                            const QStringList &arguments)
{
    return QStringList{setpriv, QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                       QStringLiteral("--clear-groups"), program} +
           arguments;
}

} // namespace arvel::test
