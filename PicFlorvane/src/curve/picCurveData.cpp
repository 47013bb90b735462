/*
 * Keeps a curve's points sorted by increasing, distinct x, addressed by 1-based positions, and
 * stores the whole curve in two forms: registry values, where each double is split into an L and
 * an H half, and a binary stream that opens with a flag word. Both loads build a fresh
 * picCurveData and only then copy it in with CopyCurve, so a load that throws leaves the curve as
 * it was. The axis range xmin..ymax is never taken from storage. picCurve runs the same operations
 * on a copy from Snapshot when writing, and applies loaded data under Edit when reading.
 */
#include "picCurveData.h"

#include "nodes/picRegValues.h"

#include "vbException.h"
#include "vbString.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <map>
#include <string>

namespace {

// Two doubles, x and y, per point as the stream holds them; ReadFromStream checks a stored count
// against this.
constexpr uint32_t kStreamPointBytes = 16;

// --- registry ---

// A point's value name: its number (never negative) of three digits or more between the prefix
// and the axis, as "%03d" writes it.
vbString valueName(const char* axis, int index)
{
    // Room for any int with its sign. Index 7 with axis "X" gives "curve-Pt007X", and index 1234
    // gives "curve-Pt1234X", since the padding only fills up to three digits.
    char digits[12];
    char* end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    std::string name = "curve-Pt";
    name.append(size_t(std::max<std::ptrdiff_t>(0, 3 - (end - digits))), '0').append(digits, size_t(end - digits)).append(axis);
    return vbString(name.c_str(), int(name.size()));
}

// An unsigned stored count above INT32_MAX turns negative here, which LoadFromRegKey reads as no
// points.
int32_t countOf(const vbVariant& v)
{
    switch (v.GetDeRefType()) {
    case VT_UI4:
    case VT_UINT:
        return static_cast<int32_t>(v.GetAsUlong());
    default:
        return v.GetAsLong();
    }
}

constexpr const char* kAxisNames[4] = {"curve-MinAxisX", "curve-MaxAxisX", "curve-MinAxisY", "curve-MaxAxisY"};
constexpr const char* kImageNames[4] = {"curve-MinImageX", "curve-MaxImageX", "curve-MinImageY", "curve-MaxImageY"};
constexpr const char* kPointX = "X";
constexpr const char* kPointY = "Y";
constexpr const char* kPointCount = "curve-PtCount";

// The values of a curve's key, read in one pass over the key: a crafted count then costs look-ups
// in memory, not registry reads. A name the key lacks reads as an empty value, as from the key.
class CurveValues {
public:
    explicit CurveValues(vbRegKey& key)
    {
        vbRegEnumValue values(key);
        vbString name;
        vbVariant value;
        while (values.Next(&name, &value))
            m_values[folded(name)] = value;
    }

    bool Has(const vbString& name) const { return m_values.count(folded(name)) != 0; }

    vbVariant Get(const vbString& name) const
    {
        auto at = m_values.find(folded(name));
        return at == m_values.end() ? vbVariant() : at->second;
    }

    // A double is stored as two values, name + "L" and name + "H", which picDoubleOf joins; a
    // missing half reads as an empty variant.
    double Double(const vbString& name) const { return picDoubleOf(Get(name + "L"), Get(name + "H")); }

    // Points 0, 1, ... as far as all four halves of each are there.
    int32_t StoredPoints() const
    {
        // Stops at the first gap: with points 0, 1 and 3 fully stored, this gives 2.
        int32_t stored = 0;
        while (hasDouble(valueName(kPointX, stored)) && hasDouble(valueName(kPointY, stored)))
            ++stored;
        return stored;
    }

private:
    // Registry names compare without regard to the case of ASCII letters.
    static std::string folded(const vbString& name)
    {
        std::string s = name.c_str();
        for (char& c : s) {
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        }
        return s;
    }

    bool hasDouble(const vbString& name) const { return Has(name + "L") && Has(name + "H"); }

    std::map<std::string, vbVariant> m_values;
};

// --- stream ---

// A count the rest of the stream cannot hold ends the read at once, with the error of a
// truncated stream (the stream's own).
[[noreturn]] void failAsTruncated(IvbInputStream* in)
{
    const void* face = nullptr;
    if (in->GetInterface(IID_IvbSeekStream, &face))
        const_cast<IvbSeekStream*>(static_cast<const IvbSeekStream*>(face))->Seek(0, vbSeekEnd);
    // ReadUchar at the stream's end throws the stream's own truncation error, which is the only
    // way out of this loop; the seek to the end makes that the very next read when the stream can
    // seek.
    for (;;)
        in->ReadUchar();
}

bool streamHolds(IvbInputStream* in, int64_t bytes)
{
    const void* face = nullptr;
    // A stream that cannot seek can't tell its length: the read goes ahead, and a short stream
    // then fails on its own reads.
    if (!in->GetInterface(IID_IvbSeekStream, &face))
        return true;
    auto* seek = const_cast<IvbSeekStream*>(static_cast<const IvbSeekStream*>(face));
    // Example: length 100 and position 60 leave 40 bytes, while 3 points need 48, so this is
    // false.
    return int64_t(seek->GetLength()) - int64_t(seek->GetPosition()) >= bytes;
}

} // namespace

// --- points ---

int picCurveData::FindX(double x, int* insertAt) const
{
    // lower_bound needs points sorted by x. For x 10, 20, 30: x 20 gives 2 with insertAt 2, x 25
    // gives 0 with insertAt 3, and x 40 gives 0 with insertAt 4.
    auto at = std::lower_bound(points.begin(), points.end(), x,
        [](const picCurvePoint& p, double key) { return p.x < key; });
    int position = int(at - points.begin()) + 1;
    if (insertAt)
        *insertAt = position;
    return at != points.end() && at->x == x ? position : 0;
}

int picCurveData::AddPoint(double x, double y)
{
    int position = 0;
    // A point already at this x takes the new y in place, so no two points ever share an x.
    if (int found = FindX(x, &position)) {
        points[found - 1].y = y;
        return found;
    }
    points.insert(points.begin() + (position - 1), picCurvePoint{x, y});
    return position;
}

int picCurveData::MovePoint(int i, double x, double y)
{
    // An index outside 1..size changes nothing and comes back as given.
    if (i < 1 || i > int(points.size()))
        return i;
    int position = 0;
    int found = FindX(x, &position);
    // A new x that ranks between the point's neighbours keeps it in place. For x 10, 20, 30 and i
    // 2, x 15 gives position 2 and x 25 gives position 3, both i or i+1, because lower_bound still
    // counts point i itself.
    if (found == i || (!found && (position == i || position == i + 1))) {
        points[i - 1] = {x, y};
        return i;
    }
    // Otherwise the order changes. The erase shifts later positions down by one, hence the
    // adjustments below: moving point 1 of 10, 20, 30 to x 25 turns position 3 into 2, giving 20,
    // 25, 30 and returning 2; moving it to x 30 merges it into the old point 3, now point 2.
    points.erase(points.begin() + (i - 1));
    if (found) {
        int merged = found > i ? found - 1 : found;
        points[merged - 1].y = y;
        return merged;
    }
    if (position > i)
        --position;
    points.insert(points.begin() + (position - 1), picCurvePoint{x, y});
    return position;
}

bool picCurveData::DeletePoint(int i)
{
    if (i < 1 || i > int(points.size()))
        return false;
    points.erase(points.begin() + (i - 1));
    return true;
}

// --- stored forms ---

void picCurveData::CopyCurve(const picCurveData& other)
{
    // The axis range is not part of what is copied: this object keeps its own, so a loaded or
    // copied curve never replaces it. The editor sets it through SetAxesRange.
    double keep[4] = {xmin, xmax, ymin, ymax};
    *this = other;
    xmin = keep[0];
    xmax = keep[1];
    ymin = keep[2];
    ymax = keep[3];
}

void picCurveData::SaveToRegKey(vbRegKey& key) const
{
    // Without a size reference nothing at all is written, the points included.
    if (!hasSizeRef)
        return;
    picWriteDouble(key, "curve-sizeRefX", sizeRefX);
    picWriteDouble(key, "curve-sizeRefY", sizeRefY);
    if (hasAxisBounds) {
        const double values[4] = {minAxisX, maxAxisX, minAxisY, maxAxisY};
        for (int i = 0; i < 4; ++i)
            picWriteDouble(key, kAxisNames[i], values[i]);
    }
    if (hasImageBounds) {
        const double values[4] = {minImageX, maxImageX, minImageY, maxImageY};
        for (int i = 0; i < 4; ++i)
            picWriteDouble(key, kImageNames[i], values[i]);
    }
    // The count is written only with points, so a count of zero is never stored.
    if (points.empty())
        return;
    vbVariant count;
    count.SetAsLong(LONG(points.size()));
    key.SetValue(kPointCount, count);
    for (size_t i = 0; i < points.size(); ++i) {
        picWriteDouble(key, valueName(kPointX, int(i)), points[i].x);
        picWriteDouble(key, valueName(kPointY, int(i)), points[i].y);
    }
}

void picCurveData::LoadFromRegKey(vbRegKey& key)
{
    // Everything is read into a fresh object first; CopyCurve is the last step, so a throw below
    // leaves this curve untouched.
    const CurveValues values(key);
    picCurveData loaded;
    // A group counts as present when the high half of its first value is there; its other missing
    // values read as empty variants. A size reference that fails isValidSizeRef is read but not
    // kept.
    if (values.Has("curve-sizeRefXH")) {
        loaded.sizeRefX = values.Double("curve-sizeRefX");
        loaded.sizeRefY = values.Double("curve-sizeRefY");
        loaded.hasSizeRef = isValidSizeRef(loaded.sizeRefX, loaded.sizeRefY);
    }
    if (values.Has("curve-MinAxisXH")) {
        double* fields[4] = {&loaded.minAxisX, &loaded.maxAxisX, &loaded.minAxisY, &loaded.maxAxisY};
        for (int i = 0; i < 4; ++i)
            *fields[i] = values.Double(kAxisNames[i]);
        loaded.hasAxisBounds = true;
    }
    if (values.Has("curve-MinImageXH")) {
        double* fields[4] = {&loaded.minImageX, &loaded.maxImageX, &loaded.minImageY, &loaded.maxImageY};
        for (int i = 0; i < 4; ++i)
            *fields[i] = values.Double(kImageNames[i]);
        loaded.hasImageBounds = true;
    }
    if (values.Has(kPointCount)) {
        // A count the key does not back with stored points is damaged or crafted.
        int32_t count = countOf(values.Get(kPointCount));
        // Both limits are checked before the resize, so a crafted count allocates nothing: a count
        // of 1000 with 10 stored points throws. A negative count passes the check and gives no
        // points.
        if (count > kMaxPoints || count > values.StoredPoints())
            throw new vbEsys(E_OUTOFMEMORY, "vbArray.SetLength() failure");
        loaded.points.resize(size_t(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i) {
            loaded.points[size_t(i)].x = values.Double(valueName(kPointX, i));
            loaded.points[size_t(i)].y = values.Double(valueName(kPointY, i));
        }
    }
    CopyCurve(loaded);
}

uint32_t picCurveData::StreamFlags() const
{
    // With no size reference the flags are zero, so no other group is written either; the points
    // bit is set only for a non-empty list.
    if (!hasSizeRef)
        return 0;
    return kHasSizeRef | (hasAxisBounds ? kHasAxisBounds : 0) | (hasImageBounds ? kHasImageBounds : 0)
        | (points.empty() ? 0 : kHasPoints);
}

void picCurveData::WriteToStream(IvbOutputStream* out) const
{
    uint32_t flags = StreamFlags();
    // The flags come first and the groups follow in a fixed order, which ReadFromStream reads back
    // in the same order.
    out->WriteUlong(flags);
    if (!flags)
        return;
    out->WriteDouble(sizeRefX);
    out->WriteDouble(sizeRefY);
    if (flags & kHasAxisBounds) {
        for (double v : {minAxisX, maxAxisX, minAxisY, maxAxisY})
            out->WriteDouble(v);
    }
    if (flags & kHasImageBounds) {
        for (double v : {minImageX, maxImageX, minImageY, maxImageY})
            out->WriteDouble(v);
    }
    if (flags & kHasPoints) {
        out->WriteLong(LONG(points.size()));
        for (const picCurvePoint& p : points) {
            out->WriteDouble(p.x);
            out->WriteDouble(p.y);
        }
    }
}

void picCurveData::ReadFromStream(IvbInputStream* in)
{
    picCurveData loaded;
    // Only the low eight bits count as flags; any higher bits are ignored.
    uint32_t flags = in->ReadUlong() & 0xFF;
    if (flags & kHasSizeRef) {
        loaded.sizeRefX = in->ReadDouble();
        loaded.sizeRefY = in->ReadDouble();
        // Both doubles are always read, which keeps the stream in step even when the reference is
        // not kept.
        loaded.hasSizeRef = isValidSizeRef(loaded.sizeRefX, loaded.sizeRefY);
    }
    if (flags & kHasAxisBounds) {
        for (double* v : {&loaded.minAxisX, &loaded.maxAxisX, &loaded.minAxisY, &loaded.maxAxisY})
            *v = in->ReadDouble();
        loaded.hasAxisBounds = true;
    }
    if (flags & kHasImageBounds) {
        for (double* v : {&loaded.minImageX, &loaded.maxImageX, &loaded.minImageY, &loaded.maxImageY})
            *v = in->ReadDouble();
        loaded.hasImageBounds = true;
    }
    if (flags & kHasPoints) {
        int32_t count = in->ReadLong();
        // The byte count is multiplied in 64 bits, because a count near INT32_MAX times 16 would
        // overflow 32 bits. A negative count needs no bytes and gives an empty list.
        if (count > kMaxPoints || !streamHolds(in, int64_t(std::max(count, 0)) * kStreamPointBytes))
            failAsTruncated(in);
        loaded.points.resize(size_t(std::max(count, 0)));
        for (picCurvePoint& p : loaded.points) {
            p.x = in->ReadDouble();
            p.y = in->ReadDouble();
        }
    }
    CopyCurve(loaded);
}

// --- the locked curve ---

void picCurve::SaveToRegKey(vbRegKey& key) const
{
    // The values are written from the copy that Snapshot returns.
    Snapshot().SaveToRegKey(key);
}

void picCurve::LoadFromRegKey(vbRegKey& key)
{
    // Storage is read into a local object outside Edit, and only the finished result is applied
    // under it, so a failed read leaves the curve as it was.
    picCurveData loaded;
    loaded.LoadFromRegKey(key);
    Edit([&](picCurveData& d) { d.CopyCurve(loaded); });
}

void picCurve::WriteToStream(IvbOutputStream* out) const
{
    Snapshot().WriteToStream(out);
}

void picCurve::ReadFromStream(IvbInputStream* in)
{
    picCurveData loaded;
    loaded.ReadFromStream(in);
    Edit([&](picCurveData& d) { d.CopyCurve(loaded); });
}

void picCurve::CopyCurve(const picCurve& other)
{
    if (&other == this)
        return;
    // The other curve's values are taken through its Snapshot first and then applied under this
    // curve's Edit.
    picCurveData source = other.Snapshot();
    Edit([&](picCurveData& d) { d.CopyCurve(source); });
}
