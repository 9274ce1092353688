/*
 * Runs a text's pieces through a step table, carrying at most one byte from one piece to the next.
 * Feed first settles the carried byte with the first new one, then walks the rest; Finish walks a
 * byte still carried as the text's end. When the options join sound marks, each walk goes into
 * FWalked first and the joiner passes it on to the output.
 */
#include "hanzen/text_stream.h"

#include "hanzen/hanzen.h"

namespace hanzen {

TTextStream::TTextStream(const THanZen& converter) : FConverter(converter) { Start(converter.Options()); }

void TTextStream::Start(const TOptions& options) {
    // FTables is a bare pointer, so FOwned keeps the table alive.
    FOwned = FConverter.Compiled(options);
    Start(*FOwned);
}

void TTextStream::Start(const TStepTable& tables) {
    FTables = &tables;
    FHasHeld = false;
    FJoins = tables.JoinsMarks();
    if (FJoins) FJoiner.Start(tables.Key().Keep);
}

std::size_t TTextStream::Walk(const char* data, std::size_t size, bool final, TOutBuffer& out) {
    if (FJoins) return WalkAndJoin(data, size, final, out);
    return FTables->Walk(FConverter, reinterpret_cast<const std::uint8_t*>(data), size, final, out);
}

std::size_t TTextStream::WalkAndJoin(const char* data, std::size_t size, bool final, TOutBuffer& out) {
    FWalked.Clear();
    const std::size_t used =
        FTables->Walk(FConverter, reinterpret_cast<const std::uint8_t*>(data), size, final, FWalked);
    FJoiner.Feed(FConverter, FWalked.Data(), FWalked.Size(), final, out);
    return used;
}

void TTextStream::Feed(const char* data, std::size_t size, TOutBuffer& out) {
    if (size == 0) return;
    if (FHasHeld) {
        // The held byte goes in with the byte after it: both are consumed
        // (2), or the held one alone and data[0] starts the rest (1).
        FHasHeld = false;
        // With final false the walk takes 1 or 2 of the two bytes, so the held byte is settled
        // here. A held CR before a lead byte that must wait gives 1, and the lead byte is walked
        // again below.
        const char pair[2] = {FHeld, data[0]};
        if (Walk(pair, 2, false, out) == 2) {
            ++data;
            --size;
            if (size == 0) return;
        }
    }
    const std::size_t used = Walk(data, size, false, out);
    if (used < size) {
        FHeld = data[used];
        FHasHeld = true;
    }
}

void TTextStream::Finish(TOutBuffer& out) {
    if (FHasHeld) {
        // With joining on, this final walk also flushes the joiner, so the empty walk below is
        // needed only when no byte is held.
        Walk(&FHeld, 1, true, out);
    } else if (FJoins) {
        WalkAndJoin(nullptr, 0, true, out);  // the kana the joiner may hold
    }
    FHasHeld = false;
}

void TTextStream::Feed(const char* data, std::size_t size, std::string& out) {
    AppendThrough(FScratch, out, [&](TOutBuffer& scratch) { Feed(data, size, scratch); });
}

void TTextStream::Finish(std::string& out) {
    AppendThrough(FScratch, out, [&](TOutBuffer& scratch) { Finish(scratch); });
}

}  // namespace hanzen
