#include "platform/PropertyRows.h"

namespace
{
std::string Cut255(const std::string& text)
{
    return text.size() > 255 ? text.substr(0, 255) : text;
}
} // namespace

int TPropertyRows::Add(const std::string& caption, TDataType dataType, int parent, int tag,
                       const std::function<void(TPropertyRow&)>& fill)
{
    TPropertyRow r;
    r.Caption = caption;
    r.DataType = dataType;
    r.Tag = tag;
    r.Parent = parent;
    fill(r);
    Rows.push_back(r);
    return int(Rows.size()) - 1;
}

int TPropertyRows::AddText(const std::string& caption, const std::string& text, int parent, int tag,
                           TDataType dataType)
{
    return Add(caption, dataType, parent, tag, [&](TPropertyRow& r) { r.Text = Cut255(text); });
}

int TPropertyRows::AddInteger(const std::string& caption, int32_t value, int parent, int tag,
                              int32_t max, int32_t min)
{
    return Add(caption, TDataType::dtInteger, parent, tag,
               [&](TPropertyRow& r)
               {
                   r.IntValue = value;
                   r.IntMin = min;
                   r.IntMax = max;
               });
}

int TPropertyRows::AddFloat(const std::string& caption, int tag, int parent, float max, float min,
                            float value)
{
    return Add(caption, TDataType::dtExtended, parent, tag,
               [&](TPropertyRow& r)
               {
                   r.Float = value;
                   r.FloatMin = min;
                   r.FloatMax = max;
               });
}

int TPropertyRows::AddBool(const std::string& caption, bool value, int parent, int tag)
{
    return Add(caption, TDataType::dtBool, parent, tag, [&](TPropertyRow& r) { r.Bool = value; });
}

int TPropertyRows::AddColor(const std::string& caption, uint32_t color, int parent, int tag)
{
    return Add(caption, TDataType::dtColor, parent, tag, [&](TPropertyRow& r) { r.Color = color; });
}

int TPropertyRows::AddVector(const std::string& caption, const std::string& xCaption, int parent,
                             int tag, float max, float min, float x, float y, float z,
                             const std::string& zCaption, const std::string& yCaption)
{
    const int summary = Add(caption, TDataType::dtSummary, parent, tag, [](TPropertyRow&) {});
    AddFloat(xCaption, tag, summary, max, min, x);
    AddFloat(yCaption, tag + 1, summary, max, min, y);
    AddFloat(zCaption, tag + 2, summary, max, min, z);
    return summary;
}

const TPropertyRow* TPropertyRows::FindRow(int tag) const
{
    for (const TPropertyRow& r : Rows)
        if (r.Tag == tag)
            return &r;
    return nullptr;
}

const TPropertyRow* TPropertyRows::FindRow(const std::string& caption) const
{
    for (const TPropertyRow& r : Rows)
        if (r.Caption == caption)
            return &r;
    return nullptr;
}
