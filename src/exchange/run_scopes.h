#pragma once
// What an export or import over many elements keeps open for its whole loop: the record files, the
// repetition history, the registries that element texts read, and the member-file cache.
#include "collection/element_file_scope.h"
#include "collection/history.h"
#include "components/element_text.h"

struct TExchangeRunScopes {
  explicit TExchangeRunScopes(TDatabase& db)
      : elements(db), contents(db), history(db), texts(db.TextRegistry.get()), images(db.ImageRegistry.get()),
        sounds(db.SoundRegistry.get()), videos(db.VideoRegistry.get()), fonts(db.FontRegistry.get()),
        references(db.ReferenceRegistry.get()), templates(db.TemplateRegistry.get()) {}
  TElementFileScope elements;
  TContentsScope contents;
  THistoryFileScope history;
  TRegistryFilesScope texts, images, sounds, videos, fonts, references, templates;
  TElementTextRun files;
};
