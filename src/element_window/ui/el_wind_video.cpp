// TElWind: the fragments marked on a video player page become child topics, one per fragment, and
// the positions set on the page go back into the video markup.
#include <QVariant>

#include "collection/database.h"
#include "components/component_records.h"
#include "element_window/articles.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/page_access.h"
#include "exchange/video_markup.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"

void TElWind::RegisterVideoExtracts(int compNo) {
  if (CreatingVideoFragments) return;
  try {
    auto* web = qobject_cast<TWeb*>(host_->Control(compNo));
    if (!web || !web->IsVideoPage() || !web->Loaded()) return;
    QVariant v;
    if (!web->Run("(function(){var r={inputs:[],options:[]};"
                  "var i=document.getElementsByTagName('input');for(var k=0;k<i.length;k++)r.inputs.push(i[k].value);"
                  "var o=document.getElementsByTagName('option');"
                  "for(var k=0;k<o.length;k++)r.options.push([o[k].text,o[k].value]);return r;})()",
                  v))
      return;
    const QVariantMap page = v.toMap();
    const QVariantList inputs = page.value("inputs").toList();
    const auto at = [&](int i) { return i < inputs.size() ? inputs[i].toString().toStdString() : std::string(); };
    const std::string text = StoredTextOf(*host_, compNo);
    const std::string renewed = VideoTextWithPositions(text, VideoPositionSeconds(at(3)), VideoPositionSeconds(at(4)),
                                                       VideoPositionSeconds(at(5)));
    if (renewed != text && CurrentAccessLevel() == alFullAccess) {
      // Stored without reloading: the player goes on where it is.
      host_->ComponentData().SetComponentText(compNo, renewed);
      core_->SetModifyStatus(msOwnData);
    }
    std::vector<std::pair<std::string, std::string>> options;
    for (const QVariant& o : page.value("options").toList()) {
      const QVariantList pair = o.toList();
      // The list's own heading carries no range.
      if (pair.size() == 2 && !pair[1].toString().trimmed().isEmpty())
        options.emplace_back(pair[0].toString().toStdString(), pair[1].toString().toStdString());
    }
    if (!options.empty()) VideoFragments = VideoFragmentsOfOptions(options);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot register YouTube start/stop positions", &e);
  }
}
