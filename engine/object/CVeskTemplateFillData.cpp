#include "engine/object/CVeskTemplateFillData.h"

#include "core/containers/ZArray.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/ZelRecordWords.h"
#include "engine/include/RhuTypes.h"

ZEL_REGISTER_RECORD(CVeskTemplateFillData);

// The converter lays these records out from the shared record header.
static_assert(sizeof(CVeskTemplateFillData) == sizeof(rhu::CVeskTemplateFillData),
              "CVeskTemplateFillData differs from the record header");

ZChain<CVeskTemplateFillData> CVeskTemplateFillData::Chain(&CVeskTemplateFillData::pNext);

// A creation record's words and the name the editor's menu shows; the engine links the templates
// itself.
namespace {
const ZelWords::Layout kTemplateWords{"CVeskTemplateFillData", sizeof(CVeskTemplateFillData), [] {
                                          std::vector<ZelWords::Word> words = CFillData::ValueWords();
                                          words.push_back(ZEL_WORD(CVeskTemplateFillData, pName, ZelWords::TextOf()));
                                          return words;
                                      }()};
} // namespace
ZEL_RECORD_WORDS(CVeskTemplateFillData, kTemplateWords);

CVeskTemplateFillData::CVeskTemplateFillData() { Chain.Append(this); }

CVeskTemplateFillData::~CVeskTemplateFillData() { Chain.Remove(this); }

void CVeskTemplateFillData::GetTemplates(CZArray<CVeskTemplateFillData*>& out)
{
    for (CVeskTemplateFillData* t = Chain.First(); t; t = t->pNext)
        out.Add(t);
}
