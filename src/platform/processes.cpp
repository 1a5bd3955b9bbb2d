#include "platform/processes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

namespace {
QStringList Arguments(const std::vector<std::string>& arguments) {
  QStringList list;
  for (const std::string& a : arguments) list << QString::fromStdString(a);
  return list;
}
}  // namespace

std::vector<std::string> SplitCommandArguments(const std::string& parameters) {
  std::vector<std::string> arguments;
  for (const QString& a : QProcess::splitCommand(QString::fromStdString(parameters))) arguments.push_back(a.toStdString());
  return arguments;
}

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder) {
  return QProcess::startDetached(QString::fromStdString(program), Arguments(arguments),
                                 QString::fromStdString(workingFolder));
}

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs) {
  // Owned by the application, so a program still running at the deadline is not killed with it.
  auto* process = new QProcess(QCoreApplication::instance());
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  QEventLoop loop;
  bool failed = false;
  QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) failed = true;
    loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  process->start(QString::fromStdString(program), Arguments(arguments));
  if (!failed && process->state() != QProcess::NotRunning) loop.exec();
  if (process->state() != QProcess::NotRunning) {
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return ProgramStillRunning;
  }
  const int code = failed || process->exitStatus() != QProcess::NormalExit ? -1 : process->exitCode();
  process->deleteLater();
  return code;
}

std::string FindProgramOnPath(const std::string& name) {
  return QStandardPaths::findExecutable(QString::fromStdString(name)).toStdString();
}
