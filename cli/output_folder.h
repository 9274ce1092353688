// The folder of hanzen convert --output-dir: made with its missing parents,
// as mkdir -p makes it, so that a first run into a new folder just works.
#pragma once

#include <string>

namespace hanzen::cli {

struct TOutputFolder {
    bool Ready = false;    // the folder exists now
    bool Created = false;  // it did not exist before
    // When not Ready: what is wrong, naming the folder as typed and, where it
    // is another one, the folder that is missing, no folder, or unwritable.
    std::string Problem;
};

TOutputFolder PrepareOutputFolder(const std::string& dir);

}  // namespace hanzen::cli
