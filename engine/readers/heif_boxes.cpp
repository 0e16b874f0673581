/*
 * Walks a HEIF file's top-level boxes, reading each meta and moov box whole (up to a bound) into
 * memory and parsing it with a cursor that cannot read past the box it stands in. From meta, the
 * item types, dimg references, properties and first extents are gathered into MetaItems. Only then
 * are the primary item's type and ispe size resolved, and for a grid its tile count, its first
 * tile's size and the canvas in its own header. From moov, the first track's stsz sample count is
 * taken. Any field that cannot be read stays at its default.
 */
#include "readers/heif_boxes.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace {

// The meta and movie boxes are read whole up to this size; real ones are a
// few kilobytes, and anything the scanner needs lies near their start.
constexpr uint64_t kLargestBoxRead = uint64_t{4} << 20;
// Top-level boxes walked before giving up: files hold a handful.
constexpr int kMostTopLevelBoxes = 64;

// Big-endian unsigned value of `count` bytes: bytes 01 02 give 0x0102, that is 258.
uint64_t readBe(const uint8_t* bytes, size_t count)
{
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// A cursor over the bytes of one box's content; every read past the end
// fails the cursor instead of reading.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    // Zero once the cursor has failed, so every later read and child() stop at once.
    size_t left() const { return ok_ ? bytes_.size() - at_ : 0; }
    // A failed read leaves the cursor failed for good and returns 0, so callers may read a whole
    // record and test ok() once. A count of 0 returns 0 and leaves the position where it was.
    uint64_t number(size_t count)
    {
        if (!ok_ || count > left()) {
            ok_ = false;
            return 0;
        }
        const uint64_t value = readBe(bytes_.data() + at_, count);
        at_ += count;
        return value;
    }
    std::string type()
    {
        if (left() < 4) {
            ok_ = false;
            return {};
        }
        std::string name(reinterpret_cast<const char*>(bytes_.data() + at_), 4);
        at_ += 4;
        return name;
    }
    // The next child box: its type and content. Empty at the end or on a
    // box that overruns its parent.
    std::optional<std::pair<std::string, Cursor>> child()
    {
        if (left() < 8)
            return std::nullopt;
        uint64_t size = number(4);
        const std::string name = type();
        size_t header = 8;
        if (size == 1) {
            size = number(8);
            header = 16;
        } else if (size == 0) {
            size = left() + header;
        }
        // Checking size < header first keeps size - header from wrapping; an overrun fails this
        // cursor, which ends the caller's loop over children.
        if (!ok_ || size < header || size - header > left()) {
            ok_ = false;
            return std::nullopt;
        }
        const auto content = bytes_.subspan(at_, static_cast<size_t>(size - header));
        at_ += content.size();
        return std::pair{name, Cursor(content)};
    }
    // A view into the buffer the cursor was built on, valid only while that buffer lives.
    std::span<const uint8_t> rest() const { return ok_ ? bytes_.subspan(at_) : std::span<const uint8_t>{}; }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Method is the low nibble of iloc's construction method; any value other than 0 or 1 makes
// itemBytes return nothing.
struct Extent {
    int method = 0; // 0 a file offset, 1 an offset into idat
    uint64_t offset = 0;
    uint64_t length = 0;
};

// What the meta box says of its items.
struct MetaItems {
    uint32_t primary = 0;
    std::map<uint32_t, std::string> types;
    std::map<uint32_t, std::vector<uint32_t>> derivedFrom; // dimg references
    std::vector<std::pair<uint32_t, uint32_t>> sizes;      // ipco index order: ispe or 0 × 0
    std::map<uint32_t, std::vector<uint32_t>> properties;  // item → ipco indices
    std::map<uint32_t, Extent> firstExtents;
    std::span<const uint8_t> itemData; // idat
};

// Only infe versions 2 and up carry a four-character item type, after a 2-byte id (version 2) or a
// 4-byte one. Earlier entries are skipped, and the declared entry count is ignored in favour of
// walking the children.
void readItemInfo(Cursor box, MetaItems& items)
{
    const uint64_t version = box.number(1);
    box.number(3);
    box.number(version == 0 ? 2 : 4); // entry count: the children say it
    while (auto entry = box.child()) {
        if (entry->first != "infe")
            continue;
        Cursor& infe = entry->second;
        const uint64_t entryVersion = infe.number(1);
        infe.number(3);
        if (entryVersion < 2)
            continue;
        const auto id = static_cast<uint32_t>(infe.number(entryVersion == 2 ? 2 : 4));
        // Item protection index, not needed.
        infe.number(2);
        const std::string type = infe.type();
        if (infe.ok())
            items.types[id] = type;
    }
}

// Only 'dimg' references are kept, as a from id, a 2-byte count and that many to ids, 2 bytes wide
// in version 0 and 4 otherwise. Several dimg boxes for the same item append to one list.
void readReferences(Cursor box, MetaItems& items)
{
    const uint64_t version = box.number(1);
    box.number(3);
    const size_t idLength = version == 0 ? 2 : 4;
    while (auto reference = box.child()) {
        if (reference->first != "dimg")
            continue;
        Cursor& dimg = reference->second;
        const auto from = static_cast<uint32_t>(dimg.number(idLength));
        const uint64_t count = dimg.number(2);
        for (uint64_t i = 0; i < count && dimg.ok(); ++i) {
            const auto to = static_cast<uint32_t>(dimg.number(idLength));
            if (dimg.ok())
                items.derivedFrom[from].push_back(to);
        }
    }
}

// Each ipma association is 1 byte with a 7-bit index, or 2 bytes with a 15-bit index when flag bit
// 0 is set. The top bit is masked off, so flags 1 and value 0x8003 give index 3.
void readProperties(Cursor box, MetaItems& items)
{
    while (auto child = box.child()) {
        if (child->first == "ipco") {
            while (auto property = child->second.child()) {
                Cursor& content = property->second;
                uint32_t width = 0, height = 0;
                if (property->first == "ispe") {
                    // The ispe's version and flags.
                    content.number(4);
                    width = static_cast<uint32_t>(content.number(4));
                    height = static_cast<uint32_t>(content.number(4));
                }
                items.sizes.emplace_back(width, height);
            }
        } else if (child->first == "ipma") {
            Cursor& ipma = child->second;
            const uint64_t version = ipma.number(1);
            const uint64_t flags = ipma.number(3);
            const uint64_t count = ipma.number(4);
            for (uint64_t i = 0; i < count && ipma.ok(); ++i) {
                const auto id = static_cast<uint32_t>(ipma.number(version < 1 ? 2 : 4));
                const uint64_t associations = ipma.number(1);
                for (uint64_t a = 0; a < associations && ipma.ok(); ++a) {
                    const uint64_t value = ipma.number((flags & 1) != 0 ? 2 : 1);
                    const uint64_t index = value & ((flags & 1) != 0 ? 0x7FFF : 0x7F);
                    if (ipma.ok())
                        items.properties[id].push_back(static_cast<uint32_t>(index));
                }
            }
        }
    }
}

// The 16-bit sizes field packs four byte widths as nibbles: offset, length, base offset, and from
// version 1 the extent index. For example, 0x4400 gives 4-byte offsets and lengths with no base
// and no index. Only each item's first extent is kept, with the base added to its offset.
void readLocations(Cursor box, MetaItems& items)
{
    const uint64_t version = box.number(1);
    box.number(3);
    const uint64_t sizes = box.number(2);
    const size_t offsetLength = (sizes >> 12) & 0xF;
    const size_t lengthLength = (sizes >> 8) & 0xF;
    const size_t baseLength = (sizes >> 4) & 0xF;
    const size_t indexLength = version >= 1 ? sizes & 0xF : 0;
    const uint64_t count = box.number(version < 2 ? 2 : 4);
    for (uint64_t i = 0; i < count && box.ok(); ++i) {
        const auto id = static_cast<uint32_t>(box.number(version < 2 ? 2 : 4));
        const int method = version >= 1 ? static_cast<int>(box.number(2) & 0xF) : 0;
        // Data reference index, not needed.
        box.number(2);
        const uint64_t base = box.number(baseLength);
        const uint64_t extents = box.number(2);
        for (uint64_t e = 0; e < extents && box.ok(); ++e) {
            box.number(indexLength);
            const uint64_t offset = box.number(offsetLength);
            const uint64_t length = box.number(lengthLength);
            if (e == 0 && box.ok())
                items.firstExtents[id] = Extent{method, base + offset, length};
        }
    }
}

// Association indices are 1-based, and 0 matches no property; the first associated ispe with a
// non-zero width wins. For example, indices {2, 1} with sizes[1] = 0 × 0 and sizes[0] = 640 × 480
// give 640 × 480.
std::pair<uint32_t, uint32_t> sizeOf(const MetaItems& items, uint32_t item)
{
    const auto found = items.properties.find(item);
    if (found == items.properties.end())
        return {0, 0};
    for (const uint32_t index : found->second)
        if (index >= 1 && index <= items.sizes.size() && items.sizes[index - 1].first != 0)
            return items.sizes[index - 1];
    return {0, 0};
}

// The first bytes of an item's data, from the file or from idat.
std::vector<uint8_t> itemBytes(FILE* file, uint64_t fileSize, const MetaItems& items,
                               uint32_t item, size_t count)
{
    const auto found = items.firstExtents.find(item);
    if (found == items.firstExtents.end())
        return {};
    const Extent& extent = found->second;
    // A length of 0 means the extent runs to the end of its source, so the requested count stands.
    if (extent.length != 0)
        count = static_cast<size_t>(std::min<uint64_t>(count, extent.length));
    std::vector<uint8_t> bytes(count);
    if (extent.method == 1) {
        // Comparing by subtraction keeps offset + count from overflowing.
        if (extent.offset > items.itemData.size() || items.itemData.size() - extent.offset < count)
            return {};
        std::memcpy(bytes.data(), items.itemData.data() + extent.offset, count);
        return bytes;
    }
    if (extent.method != 0 || extent.offset > fileSize || fileSize - extent.offset < count ||
        fseeko(file, static_cast<off_t>(extent.offset), SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, count, file) != count)
        return {};
    return bytes;
}

// Children may come in any order, because nothing is resolved until they have all been read. The
// first four bytes skipped are meta's version and flags.
void readMeta(Cursor meta, FILE* file, uint64_t fileSize, HeifLayout& layout)
{
    meta.number(4);
    MetaItems items;
    while (auto box = meta.child()) {
        const std::string& type = box->first;
        Cursor& content = box->second;
        if (type == "pitm") {
            const uint64_t version = content.number(1);
            content.number(3);
            items.primary = static_cast<uint32_t>(content.number(version == 0 ? 2 : 4));
        } else if (type == "iinf") {
            readItemInfo(content, items);
        } else if (type == "iref") {
            readReferences(content, items);
        } else if (type == "iprp") {
            readProperties(content, items);
        } else if (type == "iloc") {
            readLocations(content, items);
        } else if (type == "idat") {
            items.itemData = content.rest();
        } else if (type == "grpl") {
            while (auto group = content.child())
                layout.pyramid = layout.pyramid || group->first == "pymd";
        }
    }
    const auto primaryType = items.types.find(items.primary);
    // With no known primary type, every layout field stays at its default.
    if (primaryType == items.types.end())
        return;
    layout.primaryType = primaryType->second;
    std::tie(layout.width, layout.height) = sizeOf(items, items.primary);
    if (layout.primaryType != "grid")
        return;
    // operator[] inserts an empty list when the grid has no dimg references, which gives 0 tiles.
    const std::vector<uint32_t>& tiles = items.derivedFrom[items.primary];
    layout.tiles = static_cast<uint32_t>(tiles.size());
    if (!tiles.empty())
        std::tie(layout.tileWidth, layout.tileHeight) = sizeOf(items, tiles.front());
    // The grid's header: version, flags (bit 0: 32-bit sizes), rows - 1,
    // columns - 1, output width and height.
    const std::vector<uint8_t> header = itemBytes(file, fileSize, items, items.primary, 12);
    if (header.size() < 8)
        return;
    // With 2-byte sizes, 8 header bytes suffice; with 32-bit sizes (flags bit 0), 12 are needed,
    // and the width and height sit at offsets 4 and 8.
    const size_t sizeLength = (header[1] & 1) != 0 ? 4 : 2;
    if (header.size() < 4 + 2 * sizeLength)
        return;
    layout.gridWidth = static_cast<uint32_t>(readBe(header.data() + 4, sizeLength));
    layout.gridHeight = static_cast<uint32_t>(readBe(header.data() + 4 + sizeLength, sizeLength));
}

// moov, trak, mdia, minf, stbl, stsz: the first track's sample count.
uint32_t sequenceSamples(Cursor box)
{
    static constexpr const char* kPath[] = {"trak", "mdia", "minf", "stbl"};
    for (const char* step : kPath) {
        std::optional<Cursor> inner;
        while (auto child = box.child())
            if (child->first == step) {
                inner = child->second;
                break;
            }
        if (!inner)
            return 0;
        box = *inner;
    }
    while (auto child = box.child()) {
        if (child->first != "stsz")
            continue;
        Cursor& stsz = child->second;
        stsz.number(8); // version, flags, sample size
        return static_cast<uint32_t>(stsz.number(4));
    }
    return 0;
}

// Reads at most kLargestBoxRead bytes, and a short read shrinks the buffer, so the cursor built on
// it sees only what was read. The result is empty when seeking fails.
std::vector<uint8_t> readBox(FILE* file, uint64_t offset, uint64_t length)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min(length, kLargestBoxRead)));
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
        return {};
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    return bytes;
}

} // namespace

// The checks run in this order and the first match is named. The five types in kKnown, and an
// empty type, give an empty string.
std::string HeifLayout::unsupportedVariant() const
{
    if (compactForm)
        return "HEIF in the compact form (a 'mini' box)";
    if (metaToEnd)
        return "HEIF whose meta box runs to the end of the file (size 0)";
    if (pyramid)
        return "HEIF with a pyramid of resolutions";
    static const std::map<std::string, std::string> kItemNames = {
        {"jpeg", "HEIF with JPEG-coded images"},  {"avc1", "HEIF with AVC-coded images"},
        {"vvc1", "HEIF with VVC-coded images"},   {"unci", "HEIF with uncompressed images"},
        {"j2k1", "HEIF with JPEG 2000 images"},   {"evc1", "HEIF with EVC-coded images"},
        {"mski", "HEIF with a mask image"},       {"tmap", "HEIF with a tone-mapped image"},
    };
    const auto named = kItemNames.find(primaryType);
    if (named != kItemNames.end())
        return named->second;
    static const std::string kKnown[] = {"hvc1", "av01", "grid", "iden", "iovl"};
    if (!primaryType.empty() && std::find(std::begin(kKnown), std::end(kKnown), primaryType) == std::end(kKnown))
        return "HEIF with images of type '" + primaryType + "'";
    return {};
}

// Reads each box header straight from the file and stops after 64 boxes, on a short read, or at a
// box overrunning the file. Only meta and moov are loaded; a later box of either type is parsed
// again and can write over earlier fields.
HeifLayout scanHeifLayout(FILE* file, uint64_t size)
{
    HeifLayout layout;
    uint64_t offset = 0;
    // Offset never passes size, because each length is checked against size - offset before it is
    // added.
    for (int count = 0; count < kMostTopLevelBoxes && size - offset >= 8; ++count) {
        uint8_t header[16];
        if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fread(header, 8, 1, file) != 1)
            break;
        uint64_t length = readBe(header, 4);
        const std::string type(reinterpret_cast<const char*>(header + 4), 4);
        uint64_t headerLength = 8;
        if (length == 1) {
            if (std::fread(header + 8, 8, 1, file) != 1)
                break;
            length = readBe(header + 8, 8);
            headerLength = 16;
        } else if (length == 0) {
            length = size - offset;
            layout.metaToEnd = layout.metaToEnd || type == "meta";
        }
        if (length < headerLength || length > size - offset)
            break;
        if (type == "mini")
            layout.compactForm = true;
        if (type == "meta" || type == "moov") {
            const std::vector<uint8_t> content = readBox(file, offset + headerLength, length - headerLength);
            if (type == "meta")
                readMeta(Cursor(content), file, size, layout);
            else
                layout.sequenceFrames = sequenceSamples(Cursor(content));
        }
        offset += length;
    }
    return layout;
}
