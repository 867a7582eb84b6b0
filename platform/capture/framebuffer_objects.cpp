// The capture's framebuffer objects on a desktop GL context, through the EXT extensions that
// GL 1.x drivers offer (the demo's GL headers know nothing newer): one to draw into, with its
// depth, multisampled where asked; where that is not the frame's own buffer, blits resolve the
// samples and halve a supersampled picture into a single-sampled buffer of the frame's size,
// which is the one read back.
#include "platform/offscreen_gl.h"

#include "platform/capture/gl_proc.h"
#include "platform/gl.h"

#include <GL/glext.h>

#include <algorithm>

namespace {
// The context is made at this size: nothing is drawn in its own window.
constexpr int contextSide = 64;
constexpr int supersamplingGrid = 2;  // a 2x2 grid, halved by one linear blit: an exact box filter

struct FramebufferProcs {
  PFNGLGENFRAMEBUFFERSEXTPROC genFramebuffers;
  PFNGLBINDFRAMEBUFFEREXTPROC bindFramebuffer;
  PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebufferRenderbuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC checkFramebufferStatus;
  PFNGLGENRENDERBUFFERSEXTPROC genRenderbuffers;
  PFNGLBINDRENDERBUFFEREXTPROC bindRenderbuffer;
  PFNGLRENDERBUFFERSTORAGEEXTPROC renderbufferStorage;
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC renderbufferStorageMultisample;  // may be null
  PFNGLBLITFRAMEBUFFEREXTPROC blitFramebuffer;                              // may be null
};

// The capture's state: the entry points and the three framebuffers (drawn into, the resolved
// supersampled picture, the frame read back; the same object where no step is needed).
struct CaptureState {
  FramebufferProcs gl;
  GLuint drawn = 0, resolved = 0, frame = 0;
} capture;

template <typename Proc>
bool lookUp(Proc* proc, const char* name) {
  *proc = reinterpret_cast<Proc>(offscreenGlProc(name));
  return *proc != nullptr;
}

bool lookUpProcs(FramebufferProcs* gl) {
  bool objects = lookUp(&gl->genFramebuffers, "glGenFramebuffersEXT") &
                 lookUp(&gl->bindFramebuffer, "glBindFramebufferEXT") &
                 lookUp(&gl->framebufferRenderbuffer, "glFramebufferRenderbufferEXT") &
                 lookUp(&gl->checkFramebufferStatus, "glCheckFramebufferStatusEXT") &
                 lookUp(&gl->genRenderbuffers, "glGenRenderbuffersEXT") &
                 lookUp(&gl->bindRenderbuffer, "glBindRenderbufferEXT") &
                 lookUp(&gl->renderbufferStorage, "glRenderbufferStorageEXT");
  lookUp(&gl->renderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT");
  lookUp(&gl->blitFramebuffer, "glBlitFramebufferEXT");
  return objects;
}

bool hasExtension(const char* name) {
  const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!all) return false;
  const std::string list = std::string(" ") + all + " ";
  return list.find(std::string(" ") + name + " ") != std::string::npos;
}

// How the samples asked for are taken: multisampling alone where the GL has that many, else the
// 2x2 grid times whatever multisampling makes up the rest (8 as 2x2 times 2).
void planSamples(int asked, int maxMultisamples, bool canBlit, CaptureTarget* target) {
  int grid = 1, multisamples = 1;
  if (asked > 1 && asked <= maxMultisamples) {
    multisamples = asked;
  } else if (asked > 1 && canBlit) {
    grid = supersamplingGrid;
    multisamples = asked / (grid * grid);
    if (multisamples > maxMultisamples) multisamples = maxMultisamples;
    if (multisamples < 2) multisamples = 1;
  }
  target->drawWidth = target->width * grid;
  target->drawHeight = target->height * grid;
  target->multisamples = multisamples;
  target->samples = grid * grid * multisamples;
}

// A renderbuffer of that format and size attached to the bound framebuffer.
void attachRenderbuffer(GLenum attachment, GLenum format, int samples, int width, int height) {
  const FramebufferProcs& gl = capture.gl;
  GLuint buffer = 0;
  gl.genRenderbuffers(1, &buffer);
  gl.bindRenderbuffer(GL_RENDERBUFFER_EXT, buffer);
  if (samples > 1) {
    gl.renderbufferStorageMultisample(GL_RENDERBUFFER_EXT, samples, format, width, height);
  } else {
    gl.renderbufferStorage(GL_RENDERBUFFER_EXT, format, width, height);
  }
  gl.framebufferRenderbuffer(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT, buffer);
}

// A complete framebuffer with an 8-bit colour buffer (and a depth buffer where it is drawn
// into: 16 bits, as the demo's window asks); 0 when the GL refuses it.
GLuint makeFramebuffer(int width, int height, int samples, bool withDepth) {
  const FramebufferProcs& gl = capture.gl;
  GLuint framebuffer = 0;
  gl.genFramebuffers(1, &framebuffer);
  gl.bindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
  attachRenderbuffer(GL_COLOR_ATTACHMENT0_EXT, GL_RGBA8, samples, width, height);
  if (withDepth) attachRenderbuffer(GL_DEPTH_ATTACHMENT_EXT, GL_DEPTH_COMPONENT16, samples, width, height);
  bool complete = gl.checkFramebufferStatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
  return glGetError() == GL_NO_ERROR && complete ? framebuffer : 0;
}

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

bool refuse(std::string* why, const std::string& reason) {
  *why = reason;
  return false;
}

bool fitsTheGl(const CaptureTarget& target, std::string* why) {
  GLint largestBuffer = 0, largestViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &largestBuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largestViewport);
  const int widest = std::min(int(largestBuffer), int(largestViewport[0]));
  const int tallest = std::min(int(largestBuffer), int(largestViewport[1]));
  if (target.drawWidth <= widest && target.drawHeight <= tallest) return true;
  return refuse(why, sizeText(target.width, target.height) + " drawn as " + sizeText(target.drawWidth, target.drawHeight) +
                         " for its " + std::to_string(target.samples) + " samples is beyond this GL's largest framebuffer, " +
                         sizeText(widest, tallest));
}

bool makeFramebuffers(const CaptureTarget& target, std::string* why) {
  const bool resolve = target.multisamples > 1, halve = target.drawWidth != target.width;
  capture.drawn = makeFramebuffer(target.drawWidth, target.drawHeight, target.multisamples, true);
  capture.resolved = resolve && halve ? makeFramebuffer(target.drawWidth, target.drawHeight, 1, false) : capture.drawn;
  capture.frame = resolve || halve ? makeFramebuffer(target.width, target.height, 1, false) : capture.drawn;
  if (!capture.drawn || !capture.resolved || !capture.frame) {
    return refuse(why, "this GL cannot make a " + sizeText(target.drawWidth, target.drawHeight) + " framebuffer with " +
                           std::to_string(target.multisamples) + " samples (out of memory, or beyond what it supports)");
  }
  capture.gl.bindFramebuffer(GL_FRAMEBUFFER_EXT, capture.drawn);
  return true;
}

void blit(GLuint from, GLuint to, int fromWidth, int fromHeight, int toWidth, int toHeight) {
  capture.gl.bindFramebuffer(GL_READ_FRAMEBUFFER_EXT, from);
  capture.gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, to);
  capture.gl.blitFramebuffer(0, 0, fromWidth, fromHeight, 0, 0, toWidth, toHeight, GL_COLOR_BUFFER_BIT,
                             fromWidth == toWidth ? GL_NEAREST : GL_LINEAR);
}
}  // namespace

bool openCaptureTarget(int width, int height, int samples, CaptureTarget* target, std::string* why) {
  if (!openOffscreenGlContext(contextSide, contextSide)) return refuse(why, "no offscreen GL context (see the message above)");
  if (!hasExtension("GL_EXT_framebuffer_object") || !lookUpProcs(&capture.gl)) {
    return refuse(why, "this GL has no framebuffer objects (GL_EXT_framebuffer_object)");
  }
  const bool canBlit = hasExtension("GL_EXT_framebuffer_blit") && capture.gl.blitFramebuffer;
  GLint maxMultisamples = 1;
  if (canBlit && hasExtension("GL_EXT_framebuffer_multisample") && capture.gl.renderbufferStorageMultisample) {
    glGetIntegerv(GL_MAX_SAMPLES_EXT, &maxMultisamples);
  }
  *target = {width, height, width, height, 1, 1};
  planSamples(samples, maxMultisamples, canBlit, target);
  return fitsTheGl(*target, why) && makeFramebuffers(*target, why);
}

void readCaptureFrame(const CaptureTarget& target, uint8_t* rgb) {
  if (capture.resolved != capture.drawn) {
    blit(capture.drawn, capture.resolved, target.drawWidth, target.drawHeight, target.drawWidth, target.drawHeight);
  }
  if (capture.frame != capture.resolved) {
    blit(capture.resolved, capture.frame, target.drawWidth, target.drawHeight, target.width, target.height);
  }
  capture.gl.bindFramebuffer(GL_READ_FRAMEBUFFER_EXT, capture.frame);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, target.width, target.height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  capture.gl.bindFramebuffer(GL_FRAMEBUFFER_EXT, capture.drawn);
}
