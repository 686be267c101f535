// SPDX-License-Identifier: GPL-3.0-or-later
// Cell notes (comments) of .xls result workbooks, as BIFF8 keeps them
// ([MS-XLS] 2.4.179 Note, 2.4.181 Obj, 2.4.329 TxO; the drawing in
// [MS-ODRAW] Office Art records):
//   globals:   MSODRAWINGGROUP — the drawing group (OfficeArtDggContainer):
//              shape-id clusters of every sheet holding notes;
//   per sheet: for each note an MSODRAWING with its text-box shape (the first
//              one opens the sheet's OfficeArtDgContainer and its group
//              shape), an OBJ of type Note, an MSODRAWING with the shape's
//              client text box, a TXO with the text in CONTINUE records;
//              then one NOTE record per note, all before WINDOW2.
// Notes are hidden (shown when the pointer rests on the cell). A sheet keeps
// at most 65,535 notes (an object id is 16 bits); further ones are left out.
#pragma once

#include <string_view>
#include <vector>

#include "office/BiffRecords.h"

namespace corrivo::office {

struct CellNote {
    int row = 0;
    int column = 0;
    std::string_view text;  // UTF-8; borrowed for the duration of the write
};

// The drawings of one workbook: a drawing id and a range of shape ids for
// each sheet holding notes.
class NoteDrawings {
public:
    static constexpr size_t kMaxNotesPerSheet = 65535;

    explicit NoteDrawings(const std::vector<std::vector<CellNote>>& notesPerSheet);
    // Nothing when no sheet holds a note.
    void writeDrawingGroup(biff::RecordBuffer& g) const;
    // The object records and NOTE records of sheet `sheet` (nothing without notes).
    void writeSheetNotes(biff::RecordBuffer& b, size_t sheet, const std::vector<CellNote>& notes) const;

private:
    struct Drawing {
        uint32_t drawingId = 0;   // 0: the sheet has no notes
        uint32_t firstShape = 0;  // the group shape's id; the notes' follow
        uint32_t shapes = 0;      // group shape and notes
    };
    std::vector<Drawing> drawings_;
    uint32_t nextShapeId_ = 1024;
};

}  // namespace corrivo::office
