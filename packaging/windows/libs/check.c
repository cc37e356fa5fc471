/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Checks the Windows prefix under Wine: every library opens UTF-8 file names with Chinese
 * characters, and SQLCipher's databases are the same as on Debian.
 *
 *   check.exe <base folder>
 *
 * <base folder>\会员积分测试 holds 来自Debian.db, made by Debian's sqlcipher, and 样表.xls;
 * the files made here go there too, and check.sh then opens 会员.db with Debian's sqlcipher. Prints
 * one line a check and exits 1 when any failed. */
#include <freexl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unzip.h>
#include <windows.h>
#include <xlsxwriter.h>
#include <xlsxwriter/third_party/tmpfileplus.h>
#include <zip.h>

/* Written as bytes so that the string is UTF-8 whatever character set the compiler assumes. */
#define FOLDER                                                                                     \
    "\xe4\xbc\x9a\xe5\x91\x98\xe7\xa7\xaf\xe5\x88\x86\xe6\xb5\x8b\xe8\xaf\x95" /* 会员积分测试 */
#define MEMBER "\xe5\xbc\xa0\xe4\xb8\x89"                                      /* 张三 */
/* The key must come first on a new connection, and the page size before the first read or write.
   Both databases are opened with this same text, so their settings must agree. */
#define KEY_PRAGMAS "PRAGMA key='hyjf#2.0@db'; PRAGMA cipher_page_size=4096;"

/* PRAGMA compile_options of Debian 12's libsqlcipher0 but COMPILER=. */
#define DEBIAN_OPTIONS                                                                             \
    "ENABLE_COLUMN_METADATA,ENABLE_FTS3,ENABLE_RTREE,ENABLE_UNLOCK_NOTIFY,ENABLE_UPDATE_DELETE_"   \
    "LIMIT,"                                                                                       \
    "HAS_CODEC,HAVE_ISNAN,HAVE_USLEEP,MAX_SCHEMA_RETRY=25,OMIT_LOOKASIDE,SECURE_DELETE,SOUNDEX,"   \
    "SYSTEM_MALLOC,"                                                                               \
    "TEMP_STORE=2,THREADSAFE=1"

/* Raised by check and turned into the exit code by main. */
static int failures;

/* A failed check is counted and the run goes on, so one run reports on every library. */
static void check(int ok, const char* what) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok)
        ++failures;
}

/* Holds UTF-8, where one UTF-16 unit can take up to three bytes, hence three times MAX_PATH. main
   fills it before anything calls in_folder. */
static char folder[MAX_PATH * 3];

/* Returns one of four buffers in turn, so a path stays valid through the next three calls and the
   fourth overwrites it. check_sqlcipher depends on this: it uses the caller's path and its own
   side by side. */
static const char* in_folder(const char* name) {
    static char path[4][MAX_PATH * 3];
    static int next;
    char* out = path[next++ % 4];
    snprintf(out, sizeof path[0], "%s\\%s", folder, name);
    return out;
}

static wchar_t* wide(const char* utf8) {
    /* A single buffer shared by all calls: use the result before calling wide again, which exists
       does too. */
    static wchar_t out[MAX_PATH * 2];
    /* The length -1 converts the closing zero as well. A name that is not converted becomes the
       empty string, which names no file. */
    if (!MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out, MAX_PATH * 2))
        out[0] = 0;
    return out;
}

static int exists(const char* utf8) {
    /* True for folders as well as files; main uses it for both kinds of name. */
    return GetFileAttributesW(wide(utf8)) != INVALID_FILE_ATTRIBUTES;
}

/* The single text value of a query, or "" */
static const char* text_of(sqlite3* db, const char* sql) {
    /* Overwritten by the next call, so compare or copy the value at once. Longer text is cut to
       255 bytes. */
    static char value[256];
    sqlite3_stmt* stmt = NULL;
    value[0] = 0;
    /* An error, no row and a NULL value all leave the empty string, so a comparison with the
       expected text fails without a case of its own. */
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, NULL) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
        snprintf(value, sizeof value, "%s", (const char*)sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return value;
}

/* Builds an encrypted database and closes it, then examines that file from outside: its first
   bytes, and what a wrong key gives. The database from Debian is read last. */
static void check_sqlcipher(const char* debian_db) {
    sqlite3* db = NULL;
    sqlite3_stmt* stmt = NULL;
    const char* path = in_folder("\xe4\xbc\x9a\xe5\x91\x98.db"); /* 会员.db */
    char header[16] = {0};
    char options[1024];
    FILE* f;

    check(sqlite3_open(path, &db) == SQLITE_OK,
          "sqlcipher: create a database in the Chinese folder");
    check(sqlite3_exec(db, KEY_PRAGMAS, NULL, NULL, NULL) == SQLITE_OK,
          "sqlcipher: key and page size");
    /* SQLCipher's default settings differ between major versions, so the exact version matters for
       files that both sides must open. */
    check(strcmp(text_of(db, "PRAGMA cipher_version"), "3.4.1") == 0,
          "sqlcipher: cipher_version 3.4.1");
    check(sqlite3_exec(db,
                       "CREATE TABLE member(name TEXT, points INTEGER);"
                       "CREATE VIRTUAL TABLE note USING fts3(body);"
                       "CREATE VIRTUAL TABLE box USING rtree(id, x0, x1);",
                       NULL, NULL, NULL) == SQLITE_OK,
          "sqlcipher: tables, fts3 and rtree");
    sqlite3_prepare_v2(db, "INSERT INTO member VALUES (?, ?)", -1, &stmt, NULL);
    /* SQLITE_STATIC lets SQLite use the text without copying it, which suits a literal that
       outlives the statement. */
    sqlite3_bind_text(stmt, 1, MEMBER, -1, SQLITE_STATIC);
    sqlite3_bind_int(stmt, 2, 120);
    check(sqlite3_step(stmt) == SQLITE_DONE, "sqlcipher: insert with bound values");
    sqlite3_finalize(stmt);
    /* Options that change the SQL accepted, as in Debian's libsqlcipher0. */
    check(sqlite3_exec(
              db,
              "INSERT INTO member VALUES ('x', 1); DELETE FROM member WHERE name = 'x' LIMIT 1;",
              NULL, NULL, NULL) == SQLITE_OK,
          "sqlcipher: DELETE ... LIMIT (SQLITE_ENABLE_UPDATE_DELETE_LIMIT)");
    /* The function exists only in a build with SQLITE_SOUNDEX, so this tests the option by its
       effect. */
    check(strcmp(text_of(db, "SELECT soundex('Robert')"), "R163") == 0, "sqlcipher: soundex()");
    options[0] = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA compile_options", -1, &stmt, NULL) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const char* option = (const char*)sqlite3_column_text(stmt, 0);
            /* COMPILER= names the compiler and so differs between builds. The other options are
               joined with commas in the order SQLite lists them, and the comparison needs the same
               options in the same order. */
            if (strncmp(option, "COMPILER=", 9) != 0)
                snprintf(options + strlen(options), sizeof options - strlen(options), "%s%s",
                         options[0] ? "," : "", option);
        }
    sqlite3_finalize(stmt);
    check(strcmp(options, DEBIAN_OPTIONS) == 0,
          "sqlcipher: the compile options of Debian's libsqlcipher0");
    /* Shows the list that was found, to compare with DEBIAN_OPTIONS. */
    if (strcmp(options, DEBIAN_OPTIONS) != 0)
        printf("     %s\n", options);
    /* sqlite3_close refuses while a statement is still open, so this also shows that every
       statement above was finalized. */
    check(sqlite3_close(db) == SQLITE_OK, "sqlcipher: close");

    /* The wide call is needed because plain fopen would read the name in the process's code page. */
    f = _wfopen(wide(path), L"rb");
    if (f) {
        fread(header, 1, sizeof header, f);
        fclose(f);
    }
    /* A plain SQLite file begins with these 15 characters; in an encrypted one they must not
       appear. */
    check(f && memcmp(header, "SQLite format 3", 15) != 0,
          "sqlcipher: the file on disk is encrypted");

    db = NULL;
    sqlite3_open(path, &db);
    sqlite3_exec(db, "PRAGMA key='wrong'; PRAGMA cipher_page_size=4096;", NULL, NULL, NULL);
    /* Setting a wrong key raises no error by itself. It shows at the first read, when the
       decrypted page does not look like a database. */
    check(sqlite3_exec(db, "SELECT count(*) FROM member", NULL, NULL, NULL) == SQLITE_NOTADB,
          "sqlcipher: a wrong key is refused");
    sqlite3_close(db);

    db = NULL;
    /* Read-only, so the sample is not changed by the check. */
    check(sqlite3_open_v2(debian_db, &db, SQLITE_OPEN_READONLY, NULL) == SQLITE_OK,
          "sqlcipher: open the database Debian's sqlcipher made");
    sqlite3_exec(db, KEY_PRAGMAS, NULL, NULL, NULL);
    /* Joins both columns into one value because text_of returns only the first column of the first
       row. */
    check(strcmp(text_of(db, "SELECT name || '/' || points FROM member"), MEMBER "/75") == 0,
          "sqlcipher: read Debian's rows");
    sqlite3_close(db);
}

static void check_minizip(void) {
    const char* path = in_folder("\xe5\xbd\x92\xe6\xa1\xa3.zip"); /* 归档.zip */
    const char* entry = "\xe5\x86\x85\xe5\xae\xb9.txt";           /* 内容.txt */
    static const char body[] = "hyjf " MEMBER " 120\n";
    char back[64] = {0};
    zipFile zf = zipOpen64(path, APPEND_STATUS_CREATE);
    unzFile uf;
    int ok = zf != NULL;

    /* Each step runs only if the ones before it succeeded. */
    ok = ok &&
         zipOpenNewFileInZip64(zf, entry, NULL, NULL, 0, NULL, 0, NULL, Z_DEFLATED, 6, 0) == ZIP_OK;
    /* Leaves out the closing zero: the entry is 16 bytes, of which the name takes 6. */
    ok = ok && zipWriteInFileInZip(zf, body, sizeof body - 1) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    /* zipClose stands before ok in the condition, so an opened archive is closed even after a
       failed step, while the earlier failure still counts. */
    ok = zf && zipClose(zf, NULL) == ZIP_OK && ok;
    check(ok && exists(path), "minizip: write a zip with a UTF-8 name");

    uf = unzOpen64(path);
    /* The 1 asks for a case-sensitive match. The read must return exactly the 16 bytes written;
       the rest of back stays zero and ends the string for strcmp. */
    ok = uf != NULL && unzLocateFile(uf, entry, 1) == UNZ_OK && unzOpenCurrentFile(uf) == UNZ_OK &&
         unzReadCurrentFile(uf, back, sizeof back) == (int)(sizeof body - 1);
    if (uf) {
        unzCloseCurrentFile(uf);
        unzClose(uf);
    }
    check(ok && strcmp(back, body) == 0, "minizip: read it back");
}

static void check_xlsxwriter(void) {
    const char* path = in_folder("\xe6\x8a\xa5\xe8\xa1\xa8.xlsx"); /* 报表.xlsx */
    /* Points the library's temporary files at the Chinese folder, so writing the workbook tests
       that path too. */
    lxw_workbook_options options = {.constant_memory = LXW_FALSE, .tmpdir = folder};
    lxw_workbook* workbook = workbook_new_opt(path, &options);
    lxw_worksheet* sheet =
        workbook ? workbook_add_worksheet(workbook, "\xe4\xbc\x9a\xe5\x91\x98") : NULL;
    char* name = NULL;
    FILE* tmp;
    unzFile uf;
    wchar_t variable[MAX_PATH * 2 + 8];

    if (sheet) {
        worksheet_write_string(sheet, 0, 0, MEMBER, NULL);
        worksheet_write_number(sheet, 0, 1, 120, NULL);
    }
    /* workbook_close writes the file and also frees the workbook, so neither workbook nor sheet
       may be used afterwards. exists then looks for the file under its proper name. */
    check(workbook && workbook_close(workbook) == LXW_NO_ERROR && exists(path),
          "xlsxwriter: write an .xlsx with a UTF-8 name, temporary files in the Chinese folder");
    uf = unzOpen64(path);
    /* The part is named by the sheet's position, not by its Chinese title. */
    check(uf && unzLocateFile(uf, "xl/worksheets/sheet1.xml", 1) == UNZ_OK,
          "xlsxwriter: the .xlsx is a zip");
    if (uf)
        unzClose(uf);

    /* The temporary files go where they are told, also to a UTF-8 folder from TMP. */
    tmp = tmpfileplus(folder, "hyjf.", &name, 1);
    /* The final 1 in the call keeps the file after closing, so it can be looked up by name and has
       to be removed below. */
    check(tmp && name && strncmp(name, folder, strlen(folder)) == 0 && exists(name),
          "xlsxwriter: a temporary file in the Chinese tmpdir");
    if (tmp)
        fclose(tmp);
    /* Comes after fclose, since Windows does not normally remove a file that is still open. */
    if (name)
        _wremove(wide(name));
    free(name);
    /* The old pointer is freed, so it is cleared before the second call and the final free. */
    name = NULL;
    /* The variable is set through the wide call so that the Chinese path does not pass through the
       code page. The extra 8 characters of the buffer make room for "TMP=". */
    swprintf(variable, sizeof variable / sizeof variable[0], L"TMP=%ls", wide(folder));
    _wputenv(variable);
    tmp = tmpfileplus(NULL, "hyjf.", &name, 1);
    /* No folder was passed this time, so a name that starts with it shows that TMP was used. */
    check(tmp && name && strncmp(name, folder, strlen(folder)) == 0,
          "xlsxwriter: a temporary file in TMP");
    if (tmp)
        fclose(tmp);
    if (name)
        _wremove(wide(name));
    free(name);
}

static void check_freexl(const char* xls) {
    const void* handle = NULL;
    unsigned int sheets = 0, rows = 0;
    unsigned short columns = 0;

    check(freexl_open(xls, &handle) == FREEXL_OK, "freexl: open an .xls with a UTF-8 name");
    /* The order matters: the dimensions are those of the active sheet, so one must be selected
       first. The chain stops at the first failure, and a missing handle fails the check at once. */
    check(handle && freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) == FREEXL_OK &&
              sheets > 0 && freexl_select_active_worksheet(handle, 0) == FREEXL_OK &&
              freexl_worksheet_dimensions(handle, &rows, &columns) == FREEXL_OK && rows > 0,
          "freexl: its first sheet has rows");
    if (handle)
        freexl_close(handle);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: check.exe <base folder>\n");
        /* 2 for a wrong call, apart from the 1 that stands for failed checks. */
        return 2;
    }
    /* Must come first, because in_folder builds every path from it. */
    snprintf(folder, sizeof folder, "%s\\%s", argv[1], FOLDER);
    check(exists(folder), "the Chinese folder exists");
    /* The string is split because a hex escape takes in every hex digit after it: D, e and b would
       otherwise join the last byte. */
    check_sqlcipher(in_folder("\xe6\x9d\xa5\xe8\x87\xaa"
                              "Debian.db")); /* 来自Debian.db */
    check_minizip();
    check_xlsxwriter();
    check_freexl(in_folder("\xe6\xa0\xb7\xe8\xa1\xa8.xls")); /* 样表.xls */
    printf("%d failed\n", failures);
    return failures ? 1 : 0;
}
