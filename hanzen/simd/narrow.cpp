/*
 * Builds the tables of a run that copies bytes and replaces some double-byte pairs by other text,
 * then walks such a run character by character. The constructor makes the narrowing leads partial
 * leads of FRun, next to the ones that only copy. FRun may thus accept a narrowed pair as copied,
 * so Narrowed has to be asked first, both when packing and in NarrowScalar.
 */
#include "hanzen/simd/narrow.h"

namespace hanzen::simd {

TNarrowClasses::TNarrowClasses(const TByteSet& lead, const TByteSet& copy, const std::vector<TNarrowLead>& narrowing,
                               const std::vector<TCopyClasses::TPartialLead>& partial) {
    std::vector<TCopyClasses::TPartialLead> runLeads;
    for (const TNarrowLead& n : narrowing) {
        if (FLeadCount == kMaxLeads) break;
        // NarrowScalar looks a pair up only when its first byte is not in Copy, so a lead in Copy
        // would never narrow. Of two entries for one lead, the first that took a slot wins.
        if (!lead.Has(n.Lead) || copy.Has(n.Lead) || FLeadOf[n.Lead] != 0) continue;
        TCopyClasses::TPartialLead p;
        p.Lead = n.Lead;
        p.Trails = n.Copied;
        bool narrows = false;
        for (int t = 0; t < 256; ++t) {
            if (n.Texts[t].Narrows) {
                p.Trails[static_cast<std::size_t>(t)] = true;
                narrows = true;
            }
        }
        // Such a lead takes no slot, and its copied pairs count only if partial lists them.
        if (!narrows) continue;
        FLeads[FLeadCount] = n;
        for (int t = 0; t < 256; ++t) {
            // a trail of both kinds narrows
            if (n.Texts[t].Narrows) FLeads[FLeadCount].Copied[static_cast<std::size_t>(t)] = false;
        }
        // The slot number plus one, as 0 means that the byte has no slot.
        FLeadOf[n.Lead] = static_cast<std::uint8_t>(++FLeadCount);
        runLeads.push_back(p);
    }
    runLeads.insert(runLeads.end(), partial.begin(), partial.end());
    FRun = TCopyClasses(lead, copy, runLeads);
    for (std::size_t k = 0; k < FRun.PartialCount(); ++k) {
        const std::uint8_t b = FRun.Partial(k).Lead;
        FPackedOf[b] = static_cast<std::uint8_t>(k + 1);
        for (int t = 0; t < 256; ++t) {
            const auto trail = static_cast<std::uint8_t>(t);
            const TText* text = Narrowed(b, trail);
            const TText pair{{b, trail}, 2, true};
            if (text == nullptr && !FRun.CopiesPartialPair(b, trail)) continue;
            if (text == nullptr) text = &pair;
            // The text's bytes are in bits 0 to 15, its length from bit 16, and bit 24 marks a
            // filled entry: a copied pair 0x81 0x40 gives 0x01024081.
            FPacked[k + 1][t] = text->Bytes[0] | std::uint32_t{text->Bytes[1]} << 8 | std::uint32_t{text->Len} << 16 |
                                std::uint32_t{1} << 24;
        }
    }
}

TKernelRun NarrowScalar(const TNarrowClasses& classes, const std::uint8_t* data, std::size_t size,
                        const TFieldStops& stops, char* out) {
    const TCopyClasses& run = classes.Run();
    TKernelRun result;
    std::size_t j = 0;
    char* at = out;
    // the text's last byte starts no character unless the text ends the record
    const std::size_t starts = stops.Final ? size : size - (size > 0);
    while (j < starts) {
        const std::uint8_t b = data[j];
        // A Separator of -1 equals no byte. With Crossings 2, the third separator ends the run and
        // is not read.
        if (b == stops.Separator) {
            if (result.Separators == stops.Crossings) break;
            ++result.Separators;
            *at++ = static_cast<char>(b);
            ++j;
            continue;
        }
        // Only reached when Final is set; the branches below can then read data[j + 1].
        if (j + 1 == size) {
            // the last byte, alone: copied unless it would take a trail
            if (!run.Copy().Has(b) || run.Lead().Has(b)) break;
            *at++ = static_cast<char>(b);
            ++j;
        } else if (!run.Copy().Has(b)) {
            // a narrowed pair, a partial lead's copied pair, or the end of the run
            const std::uint8_t trail = data[j + 1];
            // Tested before the tables, so that no pair can swallow a separator.
            if (trail == stops.Separator) break;
            if (const TNarrowClasses::TText* text = classes.Narrowed(b, trail)) {
                for (std::size_t k = 0; k < text->Len; ++k) *at++ = static_cast<char>(text->Bytes[k]);
            } else if (run.CopiesPartialPair(b, trail)) {
                *at++ = static_cast<char>(b);
                *at++ = static_cast<char>(trail);
            } else {
                break;
            }
            // Two source bytes are taken whatever the text's length, so Read and Written can
            // differ.
            j += 2;
        } else if (run.Lead().Has(b)) {
            if (data[j + 1] == stops.Separator) break;  // the lead ends its field alone
            *at++ = static_cast<char>(b);
            *at++ = static_cast<char>(data[j + 1]);
            j += 2;
        } else {
            *at++ = static_cast<char>(b);
            ++j;
        }
    }
    result.Read = j;
    result.Written = static_cast<std::size_t>(at - out);
    return result;
}

}  // namespace hanzen::simd
