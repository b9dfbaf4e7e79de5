#include "engine/object/CVeskTemplateFillData.h"

#include "core/containers/ZArray.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/include/RhuTypes.h"

ZEL_REGISTER_RECORD(CVeskTemplateFillData);

// The converter lays these records out from the shared record header.
static_assert(sizeof(CVeskTemplateFillData) == sizeof(rhu::CVeskTemplateFillData),
              "CVeskTemplateFillData differs from the record header");

ZChain<CVeskTemplateFillData> CVeskTemplateFillData::Chain(&CVeskTemplateFillData::pNext);

// The editor's menu shows the name.
CVeskTemplateFillData::CVeskTemplateFillData()
{
    CZelFile::RequireFixedPointer(this, &pName, "pName");
    Chain.Append(this);
}

CVeskTemplateFillData::~CVeskTemplateFillData() { Chain.Remove(this); }

void CVeskTemplateFillData::GetTemplates(CZArray<CVeskTemplateFillData*>& out)
{
    for (CVeskTemplateFillData* t = Chain.First(); t; t = t->pNext)
        out.Add(t);
}
