// Preloaded into both programs the floor comparison starts (ours and the bare
// floor host), so both are measured by the same code: when the program first
// asks its web view to load a page, this adds a timing script to the page and
// a message handler "qvbench" that writes what the page reports, stamped with
// the monotonic clock, to the file named by QVB_OUT. It also stamps the
// arrival of every message that expects a reply (the programs' own bridges),
// so a series of sequential calls gives one full round trip per interval with
// microsecond resolution, which the page's clamped clock cannot.
//
// Built by bench/floor.sh; never part of the program.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <webkit/webkit.h>

static FILE* out;
static char* page_script;
static int installed;
static long long* arrivals;
static size_t n_arrivals, cap_arrivals;
static int recording;

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

__attribute__((constructor)) static void init(void) {
  const char* path = getenv("QVB_OUT");
  const char* script = getenv("QVB_SCRIPT");
  // The web view's helper processes must not load us again.
  unsetenv("LD_PRELOAD");
  if (!path || !script) return;
  out = fopen(path, "a");
  if (out) setvbuf(out, NULL, _IOLBF, 0);
  if (out) fprintf(out, "mark exec t_ns=%lld\n", now_ns());
  FILE* f = fopen(script, "r");
  if (!f) return;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  page_script = calloc((size_t)n + 1, 1);
  if (fread(page_script, 1, (size_t)n, f) != (size_t)n) page_script[0] = 0;
  fclose(f);
}

static int cmp(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

// "series NAME": the intervals between the recorded arrivals, in microseconds.
static void end_series(const char* name) {
  recording = 0;
  if (n_arrivals < 2) {
    fprintf(out, "series %s n=0\n", name);
    return;
  }
  size_t n = n_arrivals - 1;
  double* d = malloc(n * sizeof *d);
  for (size_t i = 0; i < n; i++) d[i] = (arrivals[i + 1] - arrivals[i]) / 1e3;
  qsort(d, n, sizeof *d, cmp);
  size_t p99 = (size_t)(0.99 * (double)n);
  if (p99 >= n) p99 = n - 1;
  fprintf(out, "series %s n=%zu med_us=%.1f p99_us=%.1f min_us=%.1f\n", name, n, d[n / 2], d[p99], d[0]);
  free(d);
}

static void on_mark(WebKitUserContentManager* m, JSCValue* value, gpointer data) {
  (void)m;
  (void)data;
  long long t = now_ns();
  char* text = jsc_value_to_string(value);
  if (!out || !text) {
    g_free(text);
    return;
  }
  if (!strncmp(text, "begin ", 6)) {
    n_arrivals = 0;
    recording = 1;
  } else if (!strncmp(text, "end ", 4)) {
    end_series(text + 4);
  } else {
    fprintf(out, "%s t_ns=%lld\n", text, t);
  }
  g_free(text);
}

static gboolean on_reply_message(GSignalInvocationHint* hint, guint n, const GValue* params, gpointer data) {
  (void)hint;
  (void)n;
  (void)params;
  (void)data;
  static int seen;
  if (!seen && out) {
    seen = 1;
    fprintf(out, "mark first-call t_ns=%lld\n", now_ns());
  }
  if (recording) {
    if (n_arrivals == cap_arrivals) {
      cap_arrivals = cap_arrivals ? cap_arrivals * 2 : 4096;
      arrivals = realloc(arrivals, cap_arrivals * sizeof *arrivals);
    }
    arrivals[n_arrivals++] = now_ns();
  }
  return TRUE;
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  static void (*real)(WebKitWebView*, const gchar*);
  if (!real) real = (void (*)(WebKitWebView*, const gchar*))dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  if (!installed && page_script && out) {
    installed = 1;
    WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view);
    WebKitUserScript* s = webkit_user_script_new(page_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(ucm, s);
    webkit_user_script_unref(s);
    g_signal_connect(ucm, "script-message-received::qvbench", G_CALLBACK(on_mark), NULL);
    webkit_user_content_manager_register_script_message_handler(ucm, "qvbench", NULL);
    guint id = g_signal_lookup("script-message-with-reply-received", WEBKIT_TYPE_USER_CONTENT_MANAGER);
    g_signal_add_emission_hook(id, 0, on_reply_message, NULL, NULL);
  }
  if (out) fprintf(out, "mark load-uri t_ns=%lld\n", now_ns());
  real(view, uri);
}

// The first file the page asks for (its HTML) as the program answers it.
void webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request, WebKitURISchemeResponse* response) {
  static void (*real)(WebKitURISchemeRequest*, WebKitURISchemeResponse*);
  static int seen;
  if (!real)
    real = (void (*)(WebKitURISchemeRequest*, WebKitURISchemeResponse*))dlsym(
        RTLD_NEXT, "webkit_uri_scheme_request_finish_with_response");
  if (out) {
    if (!seen) fprintf(out, "mark first-file t_ns=%lld\n", now_ns());
    seen = 1;
    fprintf(out, "file %s t_ns=%lld\n", webkit_uri_scheme_request_get_path(request), now_ns());
  }
  real(request, response);
}

// The first answer the program gives the page.
void webkit_script_message_reply_return_value(WebKitScriptMessageReply* reply, JSCValue* value) {
  static void (*real)(WebKitScriptMessageReply*, JSCValue*);
  static int seen;
  if (!real) real = (void (*)(WebKitScriptMessageReply*, JSCValue*))dlsym(RTLD_NEXT, "webkit_script_message_reply_return_value");
  if (!seen && out) fprintf(out, "mark first-answer t_ns=%lld\n", now_ns());
  seen = 1;
  real(reply, value);
}
