#include "ride/MotConverter.h"

#include "core/Streams.h"
#include "layout/KexSplinePath.h"
#include "terrain/OstTerrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
struct TPoint
{
    float A = 0, B = 0;   // the two coordinates
    float D = 0;          // the distance along the path
    float TA = 0, TB = 0; // the tangent
};

template <typename T> void Put(std::vector<uint8_t>& out, T value)
{
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// D3DX's Hermite curve from p1 with tangent t1 to p2 with tangent t2.
float Hermite(float p1, float t1, float p2, float t2, float s)
{
    const float s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * p1 + (s3 - 2 * s2 + s) * t1 + (-2 * s3 + 3 * s2) * p2 +
           (s3 - s2) * t2;
}
} // namespace

bool TMOTConverter::ConvertPath(const TKexSplinePath& path, TStream& stream)
{
    if (path.Count() < 1)
        return false;
    TMotConvertParams p;
    if (AskParameters && !AskParameters(p))
        return false;

    // The path's own points stay as they are: the conversion works on a copy.
    std::vector<TPoint> points;
    for (int i = 0; i < path.Count(); ++i)
        points.push_back({path.Point(i)->A, path.Point(i)->B, 0, 0, 0});
    const size_t own = points.size();
    if (p.Closed)
        points.push_back(points.front());
    for (size_t k = 1; k < points.size(); ++k)
        points[k].D = points[k - 1].D +
                      std::hypot(points[k].A - points[k - 1].A, points[k].B - points[k - 1].B);
    const size_t last = points.size() - 1;
    const float length = points[last].D;

    float step = 0.0f;
    int frames = 0;
    if (p.ByFrames)
    {
        frames = p.Frames;
        step = frames > 0 ? length / float(frames) : 0.0f;
    }
    else
    {
        step = p.SpeedMph * 5280.0f / 3600.0f * p.Interval;
        const double n = step > 0 ? std::trunc(double(length) / double(step)) : 0.0;
        frames = n <= double(MaxFrames) ? int(n) : MaxFrames + 1;
    }
    if (frames < 1 || frames > MaxFrames || !std::isfinite(step) || !std::isfinite(length) ||
        !std::isfinite(p.Interval) || !std::isfinite(p.Height))
        return false;

    if (p.Smooth)
    {
        // Each point's tangent is half the way from its previous point to its next one,
        // round the path's own points; a closing copy takes the first point's.
        for (size_t i = 0; i < own; ++i)
        {
            const TPoint& prev = points[(i + own - 1) % own];
            const TPoint& next = points[(i + 1) % own];
            points[i].TA = (next.A - prev.A) / 2;
            points[i].TB = (next.B - prev.B) / 2;
        }
        if (p.Closed)
        {
            points[last].TA = points[0].TA;
            points[last].TB = points[0].TB;
        }
    }

    std::vector<uint8_t> out;
    Put<int32_t>(out, -7);
    Put<uint32_t>(out, 0);
    Put<int32_t>(out, frames);
    Put<int32_t>(out, 1);
    Put<int32_t>(out, int32_t(path.Name.size()));
    out.insert(out.end(), path.Name.begin(), path.Name.end());
    Put<float>(out, float(frames - 1) * p.Interval);
    Put<int32_t>(out, 1); // wide keys
    Put<int32_t>(out, 0); // no swapped axes
    Put<int32_t>(out, 1); // one position track
    for (const int32_t v : {1, 1, 0})
        Put<int32_t>(out, v);
    Put<int32_t>(out, frames);
    Put<int32_t>(out, 0); // of bone 0

    size_t s = 0;
    for (int j = 0; j < frames; ++j)
    {
        const float q = float(j) * step;
        // The segment the key lies on: as many steps on as the key has passed.
        while (s + 1 < last && points[s + 1].D < q)
            ++s;
        const TPoint& a = points[s];
        const TPoint& b = points[std::min(s + 1, last)];
        const float span = b.D - a.D;
        const float t = span > 0 ? (q - a.D) / span : 0.0f;
        float u, w;
        if (p.Smooth)
        {
            u = Hermite(a.A, a.TA, b.A, b.TA, t);
            w = Hermite(a.B, a.TB, b.B, b.TB, t);
        }
        else
        {
            u = a.A + (b.A - a.A) * t;
            w = a.B + (b.B - a.B) * t;
        }
        const float ground = p.FollowGround && Terrain ? Terrain->GetHeight(u, w) : 0.0f;
        Put<float>(out, float(j) * p.Interval);
        Put<float>(out, u);
        Put<float>(out, ground + p.Height);
        Put<float>(out, w);
    }
    return stream.Write(out.data(), int64_t(out.size())) == int64_t(out.size());
}
