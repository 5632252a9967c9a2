#include "platform/PropertyRows.h"

namespace
{
std::string Cut255(const std::string& text)
{
    return text.size() > 255 ? text.substr(0, 255) : text;
}
} // namespace

int TPropertyRows::AddText(const std::string& caption, const std::string& text, int parent, int tag,
                           TDataType dataType)
{
    TPropertyRow r;
    r.Caption = caption;
    r.DataType = dataType;
    r.Tag = tag;
    r.Parent = parent;
    r.Text = Cut255(text);
    Rows.push_back(r);
    return int(Rows.size()) - 1;
}

int TPropertyRows::AddInteger(const std::string& caption, int32_t value, int parent, int tag,
                              int32_t max, int32_t min)
{
    TPropertyRow r;
    r.Caption = caption;
    r.DataType = TDataType::dtInteger;
    r.Tag = tag;
    r.Parent = parent;
    r.IntValue = value;
    r.IntMin = min;
    r.IntMax = max;
    Rows.push_back(r);
    return int(Rows.size()) - 1;
}

int TPropertyRows::AddFloat(const std::string& caption, int tag, int parent, float max, float min,
                            float value)
{
    TPropertyRow r;
    r.Caption = caption;
    r.DataType = TDataType::dtExtended;
    r.Tag = tag;
    r.Parent = parent;
    r.Float = value;
    r.FloatMin = min;
    r.FloatMax = max;
    Rows.push_back(r);
    return int(Rows.size()) - 1;
}

int TPropertyRows::AddBool(const std::string& caption, bool value, int parent, int tag)
{
    TPropertyRow r;
    r.Caption = caption;
    r.DataType = TDataType::dtBool;
    r.Tag = tag;
    r.Parent = parent;
    r.Bool = value;
    Rows.push_back(r);
    return int(Rows.size()) - 1;
}

int TPropertyRows::AddColor(const std::string& caption, uint32_t color, int parent, int tag)
{
    TPropertyRow r;
    r.Caption = caption;
    r.DataType = TDataType::dtColor;
    r.Tag = tag;
    r.Parent = parent;
    r.Color = color;
    Rows.push_back(r);
    return int(Rows.size()) - 1;
}

int TPropertyRows::AddVector(const std::string& caption, const std::string& xCaption, int parent,
                             int tag, float max, float min, float x, float y, float z,
                             const std::string& zCaption, const std::string& yCaption)
{
    TPropertyRow r;
    r.Caption = caption;
    r.DataType = TDataType::dtSummary;
    r.Tag = tag;
    r.Parent = parent;
    Rows.push_back(r);
    const int summary = int(Rows.size()) - 1;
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
