// A hand for a headless Weston, which has no input devices: loaded as a module
// (weston --modules=weston_hand.so), it adds a seat with a keyboard and reads commands, one a
// line, from the fifo named by WESTON_HAND_FIFO:
//   key CODE 1|0     presses or releases the key of that Linux input code (1 ESC, 28 Enter,
//                    59 F1) in the surface that has the keyboard focus
//   views            writes "WIDTHxHEIGHT X,Y LABEL" for each mapped view, top first, and
//                    then "end", to the file named by WESTON_HAND_OUT
//   shot PATH        writes the output's picture as last drawn, a binary PPM, to PATH
//                    (Weston's screenshooter waits for a repaint a headless output may
//                    never make)
// The compositor's own notify_key takes the keys, as a backend's keyboard would give them, so
// the shell's focus and the client's keymap apply as with a real keyboard.
#include <libweston/libweston.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <fcntl.h>
#include <unistd.h>

// For backends (libweston/backend.h, not installed); libweston exports them.
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *ec, const char *seat_name);
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);
void notify_key(struct weston_seat *seat, const struct timespec *time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update_state);

static struct weston_seat seat;
static struct weston_compositor *compositor;
static char line[256];
static size_t used;

static void write_views(void) {
  const char *path = getenv("WESTON_HAND_OUT");
  FILE *out = path ? fopen(path, "w") : NULL;
  if (!out) return;
  struct weston_view *view;
  wl_list_for_each(view, &compositor->view_list, link) {
    struct weston_surface *surface = view->surface;
    char label[128] = "";
    if (surface->get_label) surface->get_label(surface, label, sizeof label);
    float x = 0, y = 0;
    weston_view_to_global_float(view, 0, 0, &x, &y);
    fprintf(out, "%dx%d %d,%d %s\n", surface->width, surface->height, (int)x, (int)y, label);
  }
  fprintf(out, "end\n");
  fclose(out);
}

static void write_shot(const char *path) {
  struct weston_output *output = wl_container_of(compositor->output_list.next, output, link);
  if (wl_list_empty(&compositor->output_list)) return;
  int width = output->current_mode->width, height = output->current_mode->height;
  uint32_t *pixels = malloc((size_t)width * height * 4);
  FILE *out = fopen(path, "wb");
  if (pixels && out && compositor->renderer->read_pixels(output, PIXMAN_a8r8g8b8, pixels, 0, 0, width, height) == 0) {
    fprintf(out, "P6\n%d %d\n255\n", width, height);
    for (int i = 0; i < width * height; ++i) {
      const unsigned char rgb[3] = {pixels[i] >> 16 & 0xff, pixels[i] >> 8 & 0xff, pixels[i] & 0xff};
      fwrite(rgb, 1, 3, out);
    }
  }
  if (out) fclose(out);
  free(pixels);
}

static void run(const char *command) {
  unsigned code, down;
  if (sscanf(command, "key %u %u", &code, &down) == 2) {
    struct timespec now;
    weston_compositor_get_time(&now);
    notify_key(&seat, &now, code, down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED,
               STATE_UPDATE_AUTOMATIC);
  } else if (strncmp(command, "shot ", 5) == 0) {
    write_shot(command + 5);
  } else if (strcmp(command, "views") == 0) {
    write_views();
  } else {
    weston_log("weston_hand: unknown command \"%s\"\n", command);
  }
}

static int readable(int fd, uint32_t mask, void *data) {
  (void)mask;
  (void)data;
  ssize_t got = read(fd, line + used, sizeof line - 1 - used);
  if (got <= 0) return 0;  // a writer left; the fifo stays open for the next (we hold it too)
  used += (size_t)got;
  line[used] = '\0';
  char *end;
  while ((end = strchr(line, '\n'))) {
    *end = '\0';
    run(line);
    used -= (size_t)(end + 1 - line);
    memmove(line, end + 1, used + 1);
  }
  if (used == sizeof line - 1) used = 0;  // no command is that long
  return 0;
}

WL_EXPORT int wet_module_init(struct weston_compositor *c, int *argc, char *argv[]) {
  (void)argc;
  (void)argv;
  compositor = c;
  const char *fifo = getenv("WESTON_HAND_FIFO");
  if (!fifo) {
    weston_log("weston_hand: WESTON_HAND_FIFO is not set\n");
    return -1;
  }
  // Read and write: the fifo never sees its last writer go, so it is never at its end.
  int fd = open(fifo, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    weston_log("weston_hand: cannot open %s\n", fifo);
    return -1;
  }
  weston_seat_init(&seat, c, "hand");
  if (weston_seat_init_keyboard(&seat, NULL) < 0) return -1;
  wl_event_loop_add_fd(wl_display_get_event_loop(c->wl_display), fd, WL_EVENT_READABLE, readable, NULL);
  return 0;
}
