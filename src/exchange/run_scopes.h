#pragma once
// What an export or import over many elements keeps open for its whole loop: the record files (read in
// bulk), the repetition history, the registries that element texts read, and the member-file cache.
#include "collection/element_file_scope.h"
#include "collection/history.h"
#include "components/element_text.h"
#include "foundation/record_file.h"

struct TExchangeRunScopes {
  explicit TExchangeRunScopes(TDatabase& db)
      : bulk(), elements(db), contents(db), history(db), texts(db.TextRegistry.get()), images(db.ImageRegistry.get()),
        sounds(db.SoundRegistry.get()), videos(db.VideoRegistry.get()), fonts(db.FontRegistry.get()),
        references(db.ReferenceRegistry.get()), templates(db.TemplateRegistry.get()) {}
  TBulkReadScope bulk;
  TElementFileScope elements;
  TContentsScope contents;
  THistoryFileScope history;
  TRegistryFilesScope texts, images, sounds, videos, fonts, references, templates;
  TElementTextRun files;
};
