// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/XlsNotes.h"

#include <algorithm>
#include <string>

#include "office/Codepage.h"

namespace corrivo::office {

using namespace biff;

namespace {

constexpr uint16_t kRecordNote = 0x001C;
constexpr uint16_t kRecordObj = 0x005D;
constexpr uint16_t kRecordDrawingGroup = 0x00EB;
constexpr uint16_t kRecordDrawing = 0x00EC;
constexpr uint16_t kRecordTxo = 0x01B6;

// Office Art record types.
constexpr uint16_t kDggContainer = 0xF000;
constexpr uint16_t kDgContainer = 0xF002;
constexpr uint16_t kSpgrContainer = 0xF003;
constexpr uint16_t kSpContainer = 0xF004;
constexpr uint16_t kFdgg = 0xF006;
constexpr uint16_t kFdg = 0xF008;
constexpr uint16_t kFspgr = 0xF009;
constexpr uint16_t kFsp = 0xF00A;
constexpr uint16_t kFopt = 0xF00B;
constexpr uint16_t kClientTextbox = 0xF00D;
constexpr uint16_t kClientAnchor = 0xF010;
constexpr uint16_t kClientData = 0xF011;

constexpr uint32_t kShapesPerCluster = 1024;
constexpr uint16_t kTextBoxShape = 202;  // msosptTextBox
constexpr const char16_t* kAuthor = u"Corrivo";

// The properties of a note's text box: text fitted, the note's fill colour
// (system "info background"), hidden until the pointer rests on the cell.
constexpr std::pair<uint16_t, uint32_t> kNoteProperties[] = {
    {0x0080, 0},           // lTxid
    {0x00BF, 0x00080008},  // text: fit shape to text
    {0x0181, 0x08000050},  // fillColor
    {0x0183, 0x08000050},  // fillBackColor
    {0x01BF, 0x00100010},  // fill: no hit test
    {0x03BF, 0x00020002},  // group: hidden
};
constexpr uint32_t kNotePropertyBytes = sizeof kNoteProperties / sizeof kNoteProperties[0] * 6;

// Bytes of a note's shape container (header included) and of the text box
// record that closes it in a later MSODRAWING.
constexpr uint32_t kFspBytes = 8 + 8;
constexpr uint32_t kFoptBytes = 8 + kNotePropertyBytes;
constexpr uint32_t kAnchorBytes = 8 + 18;
constexpr uint32_t kClientDataBytes = 8;
constexpr uint32_t kTextboxBytes = 8;
constexpr uint32_t kNoteShapeBytes = 8 + kFspBytes + kFoptBytes + kAnchorBytes + kClientDataBytes + kTextboxBytes;
// The drawing's group shape: container header, FSPGR, FSP.
constexpr uint32_t kGroupShapeBytes = 8 + (8 + 16) + (8 + 8);

void header(RecordBuffer& b, uint16_t version, uint16_t instance, uint16_t type, uint32_t length) {
    b.u16(static_cast<uint16_t>(version | instance << 4));
    b.u16(type);
    b.u32(length);
}

// The text as UTF-16, and whether every unit fits in 8 bits.
std::u16string unitsOf(std::string_view text, bool& latin1) {
    std::u16string units;
    utf8ToUtf16(units, text);
    // A TXO counts characters in 16 bits.
    if (units.size() > 0xFFFF) units.resize(0xFFFF);
    if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
    latin1 = std::all_of(units.begin(), units.end(), [](char16_t u) { return u < 0x100; });
    return units;
}

void writeChars(RecordBuffer& b, const std::u16string& units, size_t from, size_t count, bool latin1) {
    for (size_t i = from; i < from + count; ++i) {
        if (latin1)
            b.u8(static_cast<uint8_t>(units[i]));
        else
            b.u16(static_cast<uint16_t>(units[i]));
    }
}

// The note's text box shape: FSP, properties, where it floats (beside the
// cell), client data. Its client text box follows after the OBJ record.
void writeNoteShape(RecordBuffer& b, uint32_t shapeId, const CellNote& note) {
    header(b, 0xF, 0, kSpContainer, kNoteShapeBytes - 8);
    header(b, 2, kTextBoxShape, kFsp, 8);
    b.u32(shapeId);
    b.u32(0x0A00);  // has an anchor and a shape type
    header(b, 3, static_cast<uint16_t>(std::size(kNoteProperties)), kFopt, kNotePropertyBytes);
    for (const auto& [id, value] : kNoteProperties) {
        b.u16(id);
        b.u32(value);
    }
    const int column = std::min(note.column + 1, int(kMaxColumnsBiff8) - 3);
    const int row = std::max(0, std::min(note.row - 1, int(kMaxRowsBiff8) - 5));
    header(b, 0, 0, kClientAnchor, 18);
    b.u16(3);  // neither moved nor sized with the cells
    b.u16(static_cast<uint16_t>(column));
    b.u16(0x000F);
    b.u16(static_cast<uint16_t>(row));
    b.u16(0x000A);
    b.u16(static_cast<uint16_t>(column + 2));
    b.u16(0x000F);
    b.u16(static_cast<uint16_t>(row + 4));
    b.u16(0x0004);
    header(b, 0, 0, kClientData, 0);
}

// OBJ of type Note: ftCmo, ftNts, ftEnd.
void writeNoteObject(RecordBuffer& b, uint16_t objectId) {
    b.begin(kRecordObj);
    b.u16(0x0015);  // ftCmo
    b.u16(0x0012);
    b.u16(0x0019);  // a note
    b.u16(objectId);
    b.u16(0x4011);  // locked, printed, automatic fill
    b.u32(0);
    b.u32(0);
    b.u32(0);
    b.u16(0x000D);  // ftNts
    b.u16(0x0016);
    for (int i = 0; i < 4; ++i) b.u32(0);  // no GUID
    b.u16(0);                              // not shared
    b.u32(0);
    b.u32(0);  // ftEnd
    b.end();
}

// TXO, then the text in CONTINUE records (each restating whether its
// characters are 8 or 16 bits; a surrogate pair never splits), then the two
// formatting runs.
void writeNoteText(RecordBuffer& b, std::string_view text) {
    bool latin1 = true;
    const std::u16string units = unitsOf(text, latin1);
    b.begin(kRecordTxo);
    b.u16(0x0212);  // left, top, text locked
    b.u16(0);       // no rotation
    b.u16(0);
    b.u32(0);
    b.u16(static_cast<uint16_t>(units.size()));
    b.u16(units.empty() ? 0 : 16);
    b.u32(0);
    b.end();
    if (units.empty()) return;
    const size_t unit = latin1 ? 1 : 2;
    for (size_t done = 0; done < units.size();) {
        size_t k = std::min((kMaxRecordData - 1) / unit, units.size() - done);
        if (done + k < units.size() && units[done + k - 1] >= 0xD800 && units[done + k - 1] <= 0xDBFF) --k;
        b.begin(kContinue);
        b.u8(latin1 ? 0 : 1);
        writeChars(b, units, done, k, latin1);
        b.end();
        done += k;
    }
    b.begin(kContinue);
    for (size_t at : {size_t(0), units.size()}) {
        b.u16(static_cast<uint16_t>(at));
        b.u16(0);  // font 0
        b.u32(0);
    }
    b.end();
}

void writeNoteRecord(RecordBuffer& b, const CellNote& note, uint16_t objectId) {
    const std::u16string author = kAuthor;
    b.begin(kRecordNote);
    b.u16(static_cast<uint16_t>(note.row));
    b.u16(static_cast<uint16_t>(note.column));
    b.u16(0);  // hidden
    b.u16(objectId);
    b.u16(static_cast<uint16_t>(author.size()));
    b.u8(0);
    for (char16_t u : author) b.u8(static_cast<uint8_t>(u));
    b.u8(0);
    b.end();
}

// `data` in a record of `id` and as many CONTINUE records as it needs.
void writeSplit(RecordBuffer& b, uint16_t id, std::string_view data) {
    size_t done = 0;
    do {
        const size_t k = std::min(kMaxRecordData, data.size() - done);
        b.begin(done == 0 ? id : uint16_t(kContinue));
        b.raw(data.substr(done, k));
        b.end();
        done += k;
    } while (done < data.size());
}

}  // namespace

NoteDrawings::NoteDrawings(const std::vector<std::vector<CellNote>>& notesPerSheet) {
    uint32_t drawingId = 0;
    for (const std::vector<CellNote>& notes : notesPerSheet) {
        Drawing d;
        if (!notes.empty()) {
            d.drawingId = ++drawingId;
            d.firstShape = nextShapeId_;
            d.shapes = 1 + uint32_t(std::min(notes.size(), kMaxNotesPerSheet));
            nextShapeId_ += (d.shapes + kShapesPerCluster - 1) / kShapesPerCluster * kShapesPerCluster;
        }
        drawings_.push_back(d);
    }
}

void NoteDrawings::writeDrawingGroup(RecordBuffer& g) const {
    uint32_t clusters = 0, shapes = 0, drawings = 0, lastShape = 0;
    for (const Drawing& d : drawings_) {
        if (d.drawingId == 0) continue;
        clusters += (d.shapes + kShapesPerCluster - 1) / kShapesPerCluster;
        shapes += d.shapes;
        ++drawings;
        lastShape = d.firstShape + d.shapes - 1;
    }
    if (drawings == 0) return;
    RecordBuffer data;
    const uint32_t fdggBytes = 16 + 8 * clusters;
    header(data, 0xF, 0, kDggContainer, 8 + fdggBytes);
    header(data, 0, 0, kFdgg, fdggBytes);
    data.u32(lastShape + 1);
    data.u32(clusters + 1);
    data.u32(shapes);
    data.u32(drawings);
    for (const Drawing& d : drawings_) {
        if (d.drawingId == 0) continue;
        for (uint32_t used = 0; used < d.shapes; used += kShapesPerCluster) {
            data.u32(d.drawingId);
            data.u32(std::min(kShapesPerCluster, d.shapes - used));
        }
    }
    writeSplit(g, kRecordDrawingGroup, data.bytes());
}

void NoteDrawings::writeSheetNotes(RecordBuffer& b, size_t sheet, const std::vector<CellNote>& notes) const {
    if (sheet >= drawings_.size() || drawings_[sheet].drawingId == 0) return;
    const Drawing& d = drawings_[sheet];
    const size_t count = d.shapes - 1;
    const uint32_t shapesBytes = kGroupShapeBytes + uint32_t(count) * kNoteShapeBytes;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t shapeId = d.firstShape + 1 + uint32_t(i);
        b.begin(kRecordDrawing);
        if (i == 0) {
            header(b, 0xF, 0, kDgContainer, 8 + 8 + 8 + shapesBytes);
            header(b, 0, static_cast<uint16_t>(d.drawingId), kFdg, 8);
            b.u32(d.shapes);
            b.u32(d.firstShape + d.shapes - 1);
            header(b, 0xF, 0, kSpgrContainer, shapesBytes);
            header(b, 0xF, 0, kSpContainer, kGroupShapeBytes - 8);
            header(b, 1, 0, kFspgr, 16);
            for (int k = 0; k < 4; ++k) b.u32(0);
            header(b, 2, 0, kFsp, 8);
            b.u32(d.firstShape);
            b.u32(0x0005);  // the group shape of the drawing
        }
        writeNoteShape(b, shapeId, notes[i]);
        b.end();
        writeNoteObject(b, static_cast<uint16_t>(i + 1));
        b.begin(kRecordDrawing);
        header(b, 0, 0, kClientTextbox, 0);
        b.end();
        writeNoteText(b, notes[i].text);
    }
    for (size_t i = 0; i < count; ++i) writeNoteRecord(b, notes[i], static_cast<uint16_t>(i + 1));
}

}  // namespace corrivo::office
