/*
 * Starts outside programs from an argument list, either detached or with a deadline.
 * StartDetachedProgram and RunProgramAndWait both pack a TProgramCall and hand it to the runner
 * held by Runner(); OpenWithDesktop goes through RunProgramAndWait, so a replaced runner catches
 * it too. The real runner tells the two kinds of start apart by the sign of timeoutMs alone.
 */
#include "platform/processes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include <utility>

namespace {
QStringList Arguments(const std::vector<std::string>& arguments) {
  QStringList list;
  for (const std::string& a : arguments) list << QString::fromStdString(a);
  return list;
}

// A local static is set up on first use, even when another file's static initialiser gets here
// first.
TProgramRunner& Runner() {
  static TProgramRunner runner = &RunProgramForReal;
  return runner;
}

int RunAndWait(const TProgramCall& call) {
  // Owned by the application, so a program still running at the deadline is not killed with it.
  auto* process = new QProcess(QCoreApplication::instance());
  if (!call.output) process->setProcessChannelMode(QProcess::ForwardedChannels);
  else process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QEventLoop loop;
  bool failed = false;
  QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
  // The loop is the context object, so this connection ends with it: a crash after the deadline no
  // longer reaches the locals captured here by reference.
  QObject::connect(process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) failed = true;
    loop.quit();
  });
  QTimer::singleShot(call.timeoutMs, &loop, &QEventLoop::quit);
  process->start(QString::fromStdString(call.program), Arguments(call.arguments));
  // A failure reported inside start() has already called quit(), which a loop not yet running
  // ignores; entering it then would wait out the whole timeout.
  if (!failed && process->state() != QProcess::NotRunning) loop.exec();
  // At the deadline this is only what has arrived so far.
  if (call.output) *call.output = process->readAllStandardOutput().toStdString();
  if (process->state() != QProcess::NotRunning) {
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return ProgramStillRunning;
  }
  const int code = failed || process->exitStatus() != QProcess::NormalExit ? -1 : process->exitCode();
  process->deleteLater();
  return code;
}
}  // namespace

int RunProgramForReal(const TProgramCall& call) {
  if (call.timeoutMs >= 0) return RunAndWait(call);
  return QProcess::startDetached(QString::fromStdString(call.program), Arguments(call.arguments),
                                 QString::fromStdString(call.workingFolder))
             ? 0
             : -1;
}

TProgramRunner SetProgramRunner(TProgramRunner runner) {
  // Runner() is never left empty, so its callers need no check.
  return std::exchange(Runner(), runner ? std::move(runner) : TProgramRunner(&RunProgramForReal));
}

std::vector<std::string> SplitCommandArguments(const std::string& parameters) {
  std::vector<std::string> arguments;
  for (const QString& a : QProcess::splitCommand(QString::fromStdString(parameters))) arguments.push_back(a.toStdString());
  return arguments;
}

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder) {
  return Runner()({program, arguments, workingFolder, -1, nullptr}) == 0;
}

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs,
                      std::string* output) {
  // A negative timeout would mean a detached start to the runner, so -5 becomes 0.
  return Runner()({program, arguments, {}, timeoutMs < 0 ? 0 : timeoutMs, output});
}

std::string FindProgramOnPath(const std::string& name) {
  return QStandardPaths::findExecutable(QString::fromStdString(name)).toStdString();
}

bool OpenWithDesktop(const std::string& address, int waitMs) {
  const std::string opener = FindProgramOnPath("xdg-open");
  if (opener.empty()) return false;
  // A browser that cannot start (one that refuses to run as root) makes the opener fail at once.
  const int code = RunProgramAndWait(opener, {address}, waitMs);
  return code == 0 || code == ProgramStillRunning;
}
