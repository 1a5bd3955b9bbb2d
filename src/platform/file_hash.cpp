/*
 * Hashes a file through FileOpen's descriptor, so a pipe or device is refused before a read could
 * block.
 */
#include "platform/file_hash.h"

#include <QCryptographicHash>
#include <QFile>
#include <fcntl.h>
#include <unistd.h>

#include "platform/file_calls.h"

std::string FileSha256Hex(const std::string& path) {
  const int fd = FileOpen(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  QFile file;
  // On success file owns fd and closes it on every return; after a failure it must be closed here.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return {};
  }
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  return hash.result().toHex().toStdString();
}
