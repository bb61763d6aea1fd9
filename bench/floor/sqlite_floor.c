// The floor of the database figures (bench/floor.sh --db): bare SQLite with
// nothing on top, on the calling thread.
//
//   sqlite-floor connection DB RUNS [VEC0_SO]
//     one command's connection: open with the program's flags (the vector
//     extension entered into every connection when given), busy timeout,
//     foreign keys on, one small query, close; medians of RUNS
//   sqlite-floor listing DB ITEMS RUNS
//     a library of ITEMS items of one user (1-7 KB content, every 50th item
//     100 KB) with an index on (user_id, updated_at), then the first page of
//     20 newest and the page at offset 5000, on a connection held open
//
// Built by bench/floor.sh; never part of the program.
#include <dlfcn.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

static double median(double* v, int n) {
  qsort(v, (size_t)n, sizeof *v, by_value);
  return v[n / 2];
}

static void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    fprintf(stderr, "sqlite-floor: %s: %s\n", what, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    exit(1);
  }
}

static int connection(const char* path, int runs, const char* vec0) {
  sqlite3* db = NULL;
  check(sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, NULL), db, "create");
  check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS projects(id TEXT PRIMARY KEY, user_id TEXT)",
                     NULL, NULL, NULL), db, "schema");
  sqlite3_close(db);
  if (vec0) {
    // Loaded once and entered into every new connection, as the program does.
    void* library = dlopen(vec0, RTLD_NOW);
    void* init = library ? dlsym(library, "sqlite3_vec_init") : NULL;
    if (!init) {
      fprintf(stderr, "sqlite-floor: %s: %s\n", vec0, dlerror());
      return 1;
    }
    sqlite3_auto_extension((void (*)(void))init);
  }

  double* t = malloc(sizeof(double) * (size_t)runs);
  for (int i = -20; i < runs; i++) {  // 20 warm-up rounds, not counted
    double t0 = now_us();
    db = NULL;
    check(sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                          NULL), db, "open");
    sqlite3_busy_timeout(db, 5000);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, NULL);
    check(sqlite3_exec(db, "SELECT count(*) FROM projects WHERE user_id = 'bench'", NULL, NULL, NULL), db, "query");
    sqlite3_close(db);
    if (i >= 0) t[i] = now_us() - t0;
  }
  printf("connection (open%s, settings, one query, close): median %.0f us over %d runs\n",
         vec0 ? " with the vector extension" : "", median(t, runs), runs);
  free(t);
  return 0;
}

static double page(sqlite3_stmt* s, int offset) {
  double t0 = now_us();
  sqlite3_bind_int(s, 1, offset);
  int rows = 0;
  while (sqlite3_step(s) == SQLITE_ROW) rows++;
  sqlite3_reset(s);
  (void)rows;
  return now_us() - t0;
}

static int listing(const char* path, int items, int runs) {
  sqlite3* db = NULL;
  remove(path);
  check(sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, NULL), db, "create");
  check(sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL;"
                     "CREATE TABLE items(id TEXT PRIMARY KEY, user_id TEXT NOT NULL, kind TEXT NOT NULL,"
                     " title TEXT NOT NULL, content TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);"
                     "CREATE INDEX items_user_updated ON items(user_id, updated_at);",
                     NULL, NULL, NULL), db, "schema");
  sqlite3_stmt* insert = NULL;
  check(sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?1, 'bench-user', 'note', ?2, ?3, ?4, ?4)", -1, &insert, NULL),
        db, "prepare insert");
  char* content = malloc(100 * 1024 + 1);
  memset(content, 'x', 100 * 1024);
  check(sqlite3_exec(db, "BEGIN", NULL, NULL, NULL), db, "begin");
  for (int i = 0; i < items; i++) {
    char id[32], title[48], when[32];
    snprintf(id, sizeof id, "item-%08d", i);
    snprintf(title, sizeof title, "Benchmark item %d", i);
    snprintf(when, sizeof when, "2026-01-01T00:00:%08dZ", i);
    int bytes = i % 50 == 49 ? 100 * 1024 : 1024 + (i * 7919) % (6 * 1024);
    sqlite3_bind_text(insert, 1, id, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, title, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, content, bytes, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, when, -1, SQLITE_TRANSIENT);
    check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  check(sqlite3_exec(db, "COMMIT", NULL, NULL, NULL), db, "commit");
  sqlite3_finalize(insert);
  free(content);

  sqlite3_stmt* select = NULL;
  check(sqlite3_prepare_v2(db,
                           "SELECT id, user_id, kind, title, content, created_at, updated_at FROM items"
                           " WHERE user_id = 'bench-user' ORDER BY updated_at DESC LIMIT 20 OFFSET ?1",
                           -1, &select, NULL), db, "prepare select");
  double* first = malloc(sizeof(double) * (size_t)runs);
  double* later = malloc(sizeof(double) * (size_t)runs);
  for (int i = 0; i < 5; i++) page(select, 0);
  for (int i = 0; i < runs; i++) {
    first[i] = page(select, 0);
    later[i] = page(select, 5000);
  }
  printf("listing of %d items, page of 20 on a connection held open: first page median %.3f ms, "
         "offset 5000 median %.3f ms (%d runs)\n",
         items, median(first, runs) / 1e3, median(later, runs) / 1e3, runs);
  free(first);
  free(later);
  sqlite3_finalize(select);
  sqlite3_close(db);
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 4 && !strcmp(argv[1], "connection")) return connection(argv[2], atoi(argv[3]), argc > 4 ? argv[4] : NULL);
  if (argc >= 5 && !strcmp(argv[1], "listing")) return listing(argv[2], atoi(argv[3]), atoi(argv[4]));
  fprintf(stderr, "usage: %s connection DB RUNS [VEC0_SO] | listing DB ITEMS RUNS\n", argv[0]);
  return 2;
}
