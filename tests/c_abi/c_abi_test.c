/*
 * The C interface as a C host sees it: the built libcsvconvert is loaded by
 * its path with dlopen, the three exports are looked up by name and a few
 * files in a scratch folder are converted. Exits 0 when every check holds.
 */
#define _XOPEN_SOURCE 700

#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "csvconvert.h"

static int failures = 0;

#define CHECK(cond)                                                    \
    do {                                                               \
        if (!(cond)) {                                                 \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                \
        }                                                              \
    } while (0)

static char dir[64];

static const char* in_dir(const char* name) {
    static char paths[4][512]; /* the folder, a slash and any file name */
    static int next = 0;
    char* path = paths[next++ % 4];
    snprintf(path, sizeof paths[0], "%s/%s", dir, name);
    return path;
}

static void write_file(const char* path, const char* bytes) {
    FILE* f = fopen(path, "wb");
    fputs(bytes, f);
    fclose(f);
}

/* The whole file (at most 255 bytes) as a string; "" when it is missing. */
static const char* read_file(const char* path) {
    static char text[256];
    size_t n = 0;
    FILE* f = fopen(path, "rb");
    if (f) {
        n = fread(text, 1, sizeof text - 1, f);
        fclose(f);
    }
    text[n] = '\0';
    return text;
}

static int temp_file_left(void) {
    int found = 0;
    DIR* d = opendir(dir);
    struct dirent* e;
    while ((e = readdir(d)) != NULL)
        if (strncmp(e->d_name, "$$$$$$$$.~kn", 12) == 0) found = 1;
    closedir(d);
    return found;
}

static void remove_all(void) {
    DIR* d = opendir(dir);
    struct dirent* e;
    while ((e = readdir(d)) != NULL)
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) unlink(in_dir(e->d_name));
    closedir(d);
    rmdir(dir);
}

int main(void) {
    /* ab,ｶﾞ with column 1 made full-width ASCII and the others full-width
       kana: ａｂ,ガ */
    static const char source[] = "ab,\xB6\xDE";
    static const char converted[] = "\x82\x81\x82\x82,\x83\x4B\r\n";
    /* あ, which those settings leave as it is */
    static const char kept[] = "\x82\xA0";
    static const char kept_converted[] = "\x82\xA0\r\n";
    /* ﾌｧｲﾙが見つかりません and ﾌｧｲﾙへのｱｸｾｽが拒否されました */
    static const char not_found[] =
        "\xCC\xA7\xB2\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
    static const char access_denied[] =
        "\xCC\xA7\xB2\xD9\x82\xD6\x82\xCC\xB1\xB8\xBE\xBD\x82\xAA\x8B\x91\x94\xDB\x82\xB3\x82\xEA\x82\xDC"
        "\x82\xB5\x82\xBD";

    void* library = dlopen(CSVCONVERT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "cannot load %s: %s\n", CSVCONVERT_LIBRARY, dlerror());
        return 1;
    }
    /* POSIX lets a data pointer become a function pointer for dlsym. */
    TGetDllVersionProc get_version = (TGetDllVersionProc)dlsym(library, "GetDllVersion");
    TCSVConvertProc convert = (TCSVConvertProc)dlsym(library, "CSVConvert");
    TCSVGetLastErrorProc last_error = (TCSVGetLastErrorProc)dlsym(library, "CSVGetLastError");
    if (!get_version || !convert || !last_error) {
        fprintf(stderr, "an export is missing\n");
        return 1;
    }

    strcpy(dir, "/tmp/c_abi_test.XXXXXX");
    if (!mkdtemp(dir)) return 1;
    const char* ini = "[Common]\nSeparate=1\nColCount=1\n[Col 0]\nKana=2\n[Col 1]\nAlphabet=2\n";
    char src[512], dst[512], settings[512], missing[512];
    strcpy(src, in_dir("in.csv"));
    strcpy(dst, in_dir("out.csv"));
    strcpy(settings, in_dir("columns.ini"));
    strcpy(missing, in_dir("missing.csv"));
    write_file(settings, ini);
    write_file(src, source);

    int32_t code = 99;
    char message[64];

    CHECK(get_version() == 1);

    /* a conversion with a settings file */
    CHECK(convert(src, dst, 0, settings) == 1);
    CHECK(strcmp(read_file(dst), converted) == 0);
    CHECK(last_error(&code, message, sizeof message) == 0);
    CHECK(code == 0 && message[0] == '\0');
    CHECK(!temp_file_left());

    /* no settings file: the settings of the previous load still apply */
    unlink(dst);
    CHECK(convert(src, dst, 0, in_dir("none.ini")) == 1);
    CHECK(strcmp(read_file(dst), converted) == 0);
    CHECK(convert(src, dst, 0, NULL) == 1);
    CHECK(strcmp(read_file(dst), converted) == 0);

    /* the same-file check: refused with nothing touched, paths compared with
       ASCII case folded; only the flag's low 16 bits count */
    write_file(dst, kept);
    CHECK(convert(dst, in_dir("OUT.CSV"), 1, settings) == 0);
    CHECK(convert(dst, dst, 0x10001, settings) == 0);
    CHECK(convert(dst, dst, 0x8000, settings) == 0); /* bit 15 alone is not 0 */
    CHECK(strcmp(read_file(dst), kept) == 0);
    CHECK(last_error(NULL, NULL, 0) == 0);
    CHECK(!temp_file_left());
    CHECK(convert(dst, dst, 0x10000, settings) == 1); /* flag 0: in place */
    CHECK(strcmp(read_file(dst), kept_converted) == 0);

    /* a missing source: code 2 and its message, the destination untouched */
    CHECK(convert(missing, dst, 0, settings) == -1);
    CHECK(last_error(&code, message, sizeof message) == 2);
    CHECK(code == 2 && strcmp(message, not_found) == 0);
    CHECK(strcmp(read_file(dst), kept_converted) == 0);
    CHECK(access(missing, F_OK) != 0);
    CHECK(!temp_file_left());
    CHECK(convert(NULL, dst, 0, NULL) == -1 && last_error(NULL, NULL, 0) == 2);
    /* the message cut to fit, never inside a double-byte character: 6 bytes
       hold ﾌｧｲﾙ (4 bytes), not the lead byte of が */
    memset(message, 'x', sizeof message);
    CHECK(last_error(NULL, message, 6) == 2);
    CHECK(strlen(message) == 4 && memcmp(message, not_found, 4) == 0);
    memset(message, 'x', sizeof message);
    last_error(NULL, message, 0);
    CHECK(message[0] == 'x');

    /* a read-only destination keeps its content */
    chmod(dst, 0444);
    CHECK(convert(src, dst, 0, settings) == -1);
    CHECK(last_error(&code, message, sizeof message) == 5);
    CHECK(code == 5 && strcmp(message, access_denied) == 0);
    CHECK(strcmp(read_file(dst), kept_converted) == 0);
    CHECK(!temp_file_left());

    /* a success clears the error */
    CHECK(convert(src, in_dir("other.csv"), 0, settings) == 1);
    CHECK(last_error(&code, message, sizeof message) == 0 && code == 0);

    /* a settings file that asks for quoted fields in UTF-8: "ｶ,ｷ",ｸ becomes
       "カ,キ",ク; with a file without the keys every comma splits again, and
       the quotes are bytes of the fields (column 1 makes its quote ”) */
    write_file(in_dir("quoted.ini"), "[Common]\r\nSeparate=1\r\nQuote=1\r\nEncoding=65001\r\n[Col 0]\r\nKana=2\r\n");
    write_file(src, "\"\xEF\xBD\xB6,\xEF\xBD\xB7\",\xEF\xBD\xB8");
    CHECK(convert(src, in_dir("quoted.csv"), 0, in_dir("quoted.ini")) == 1);
    CHECK(strcmp(read_file(in_dir("quoted.csv")), "\"\xE3\x82\xAB,\xE3\x82\xAD\",\xE3\x82\xAF\r\n") == 0);
    write_file(src, "\"\xB6,\xB7\"");
    CHECK(convert(src, in_dir("quoted.csv"), 0, settings) == 1);
    CHECK(strcmp(read_file(in_dir("quoted.csv")), "\x81\x68\xB6,\x83\x4C\"\r\n") == 0);

    remove_all();
    dlclose(library);
    if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
