#include "platform/processes.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {
QStringList Arguments(const std::vector<std::string>& arguments) {
  QStringList list;
  for (const std::string& a : arguments) list << QString::fromStdString(a);
  return list;
}
}  // namespace

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder) {
  return QProcess::startDetached(QString::fromStdString(program), Arguments(arguments),
                                 QString::fromStdString(workingFolder));
}

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start(QString::fromStdString(program), Arguments(arguments));
  if (!process.waitForStarted(timeoutMs)) return -1;
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished(1000);
    return -1;
  }
  if (process.exitStatus() != QProcess::NormalExit) return -1;
  return process.exitCode();
}

std::string FindProgramOnPath(const std::string& name) {
  return QStandardPaths::findExecutable(QString::fromStdString(name)).toStdString();
}
