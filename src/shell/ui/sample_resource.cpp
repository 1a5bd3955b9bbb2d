/*
 * Reads the sample collection's text from the Qt resources and returns it parsed.
 */
#include "shell/ui/sample_resource.h"

#include <QFile>

TSampleContent ShippedSampleContent() {
  QFile file(":/korvantis/sample/korvantis.txt");
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return ParseSampleContent(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}
