// TTextStream: the field conversion of a text that arrives in pieces.
//
// Feeding a text's pieces in order and then calling Finish appends exactly
// what THanZen::Convert gives for the whole text. A step may depend on the
// byte after it (a lead byte, a CR, a half-width kana before a possible
// mark), so the last byte of a piece may be held back until the next piece
// or Finish; the stream keeps it, and callers hand in every byte once.
//
// A stream belongs to one thread at a time; several streams may share one
// converter across threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "hanzen/mark_joiner.h"
#include "hanzen/options.h"
#include "hanzen/out_buffer.h"
#include "hanzen/step_table.h"

namespace hanzen {

class THanZen;

class TTextStream {
public:
    // Converts with the converter's options as they stand now; the converter
    // must outlive the stream.
    explicit TTextStream(const THanZen& converter);

    // Starts a new text with other options, or with compiled tables of this
    // converter (from THanZen::Compiled) that the caller keeps alive until the
    // text is finished. A byte held back from an unfinished text is dropped.
    void Start(const TOptions& options);
    void Start(const TStepTable& tables);

    void Feed(const char* data, std::size_t size, TOutBuffer& out);
    // Ends the text; the stream then takes a new text with the same options.
    void Finish(TOutBuffer& out);

    // The same, appending to a string.
    void Feed(const char* data, std::size_t size, std::string& out);
    void Finish(std::string& out);

private:
    std::size_t Walk(const char* data, std::size_t size, bool final, TOutBuffer& out);
    // Marks = smJoin: the walk into FWalked, then the joiner; out of line, so
    // that the plain walk stays small.
    [[gnu::noinline]] std::size_t WalkAndJoin(const char* data, std::size_t size, bool final, TOutBuffer& out);

    const THanZen& FConverter;
    std::shared_ptr<const TStepTable> FOwned;  // when started by options
    const TStepTable* FTables;
    char FHeld = 0;
    bool FHasHeld = false;
    TOutBuffer FScratch;  // for the string forms
    // Marks = smJoin: the walk's output goes through the joiner.
    bool FJoins = false;
    TMarkJoiner FJoiner;
    TOutBuffer FWalked;
};

}  // namespace hanzen
