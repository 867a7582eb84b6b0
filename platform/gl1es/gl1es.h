#pragma once
// The demo's GL 1.x drawing over OpenGL ES 2 (WebGL 1 in a browser): exactly the calls the
// demo makes, under names of our own so that they never meet a system GL library's, with the
// standard names mapped onto them below. The fixed-function work (the matrices, immediate mode
// and display lists, per-vertex lighting with colour material, texture modulate) is done by
// one small shader set over the ES 2 context that is current.
//
// The backends call two hooks around each ES 2 context:
//   gl1esContextMade()  right after a new context is made current: compiles the shaders, makes
//                       the buffers and sets the GL 1.x state to GL's defaults (identity
//                       matrices, no lists, lighting off, white colour, normal (0, 0, 1) ...).
//                       False when the shaders cannot be built: the context cannot draw, and
//                       gl1esProblem() says why in the driver's words.
//   gl1esContextGone()  when the context is deleted (current or not): its lists, shaders
//                       and buffers end with it, and the layer forgets them.
// The layer holds the last primitives of a frame back until a state change draws them, and a
// clear until the next thing drawn: before a frame is shown (a buffer swap, or handing the
// canvas back to the browser) the backend calls glFlush (gl1esFlush) first. glReadPixels and
// glFinish draw them too.
// Every call needs a context for which gl1esContextMade ran.
#include <GLES2/gl2.h>

typedef double GLdouble;
typedef double GLclampd;

// What GL 1.x has and ES 2 lacks, with GL's own values.
#define GL_CURRENT_BIT 0x00000001
#define GL_LIGHTING_BIT 0x00000040
#define GL_ENABLE_BIT 0x00002000
#define GL_LIST_BIT 0x00020000
#define GL_TEXTURE_BIT 0x00040000
#define GL_CLIENT_VERTEX_ARRAY_BIT 0x00000002
#define GL_QUADS 0x0007
#define GL_QUAD_STRIP 0x0008
#define GL_POLYGON 0x0009
#define GL_COMPILE 0x1300
#define GL_COMPILE_AND_EXECUTE 0x1301
#define GL_MODELVIEW 0x1700
#define GL_PROJECTION 0x1701
#define GL_LIGHTING 0x0B50
#define GL_COLOR_MATERIAL 0x0B57
#define GL_LIGHT0 0x4000
#define GL_LIGHT1 0x4001
#define GL_LIGHT2 0x4002
#define GL_LIGHT3 0x4003
#define GL_LIGHT4 0x4004
#define GL_LIGHT5 0x4005
#define GL_LIGHT6 0x4006
#define GL_LIGHT7 0x4007
#define GL_AMBIENT 0x1200
#define GL_DIFFUSE 0x1201
#define GL_SPECULAR 0x1202
#define GL_POSITION 0x1203
#define GL_VERTEX_ARRAY 0x8074
#define GL_NORMAL_ARRAY 0x8075
#define GL_COLOR_ARRAY 0x8076
#define GL_TEXTURE_COORD_ARRAY 0x8078
#define GL_DOUBLE 0x140A
#define GL_FLAT 0x1D00
#define GL_SMOOTH 0x1D01
#define GL_FILL 0x1B02
#define GL_PERSPECTIVE_CORRECTION_HINT 0x0C50
#define GL_POINT_SMOOTH_HINT 0x0C51

// The layer.
bool gl1esContextMade();
const char* gl1esProblem();
void gl1esContextGone();

void gl1esMatrixMode(GLenum mode);
void gl1esLoadIdentity();
void gl1esTranslatef(GLfloat x, GLfloat y, GLfloat z);
void gl1esRotatef(GLfloat degrees, GLfloat x, GLfloat y, GLfloat z);
void gl1esPerspective(GLdouble fovyDegrees, GLdouble aspect, GLdouble zNear, GLdouble zFar);

void gl1esBegin(GLenum mode);
void gl1esEnd();
void gl1esVertex3f(GLfloat x, GLfloat y, GLfloat z);
void gl1esNormal3f(GLfloat x, GLfloat y, GLfloat z);
void gl1esColor3f(GLfloat r, GLfloat g, GLfloat b);
void gl1esColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void gl1esColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a);
void gl1esTexCoord2f(GLfloat s, GLfloat t);
void gl1esTexCoord2d(GLdouble s, GLdouble t);

void gl1esEnableClientState(GLenum array);
void gl1esDisableClientState(GLenum array);
void gl1esVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void gl1esNormalPointer(GLenum type, GLsizei stride, const void* pointer);
void gl1esDrawArrays(GLenum mode, GLint first, GLsizei count);
void gl1esPushClientAttrib(GLbitfield mask);
void gl1esPopClientAttrib();

GLuint gl1esGenLists(GLsizei range);
void gl1esDeleteLists(GLuint list, GLsizei range);
void gl1esNewList(GLuint list, GLenum mode);
void gl1esEndList();
void gl1esCallLists(GLsizei n, GLenum type, const void* lists);
void gl1esListBase(GLuint base);
void gl1esPushAttrib(GLbitfield mask);
void gl1esPopAttrib();

void gl1esEnable(GLenum cap);
void gl1esDisable(GLenum cap);
void gl1esLightfv(GLenum light, GLenum name, const GLfloat* values);
void gl1esShadeModel(GLenum mode);
void gl1esBlendFunc(GLenum source, GLenum destination);
void gl1esHint(GLenum target, GLenum mode);
void gl1esPolygonMode(GLenum face, GLenum mode);

void gl1esGenTextures(GLsizei n, GLuint* names);
void gl1esBindTexture(GLenum target, GLuint name);
void gl1esTexParameteri(GLenum target, GLenum name, GLint value);
void gl1esTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                     GLint border, GLenum format, GLenum type, const void* pixels);
void gl1esPixelStorei(GLenum name, GLint value);

void gl1esClear(GLbitfield mask);
void gl1esClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void gl1esClearDepth(GLclampd depth);
void gl1esScissor(GLint x, GLint y, GLsizei width, GLsizei height);
void gl1esViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void gl1esReadBuffer(GLenum mode);
void gl1esReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     void* pixels);
void gl1esFlush();
void gl1esFinish();
const GLubyte* gl1esGetString(GLenum name);

// The system's GLU tessellator, which draws nothing itself (the font builds its triangles with
// it); only its declarations are needed, GL's own header must stay out.
#ifndef GLAPIENTRY
#define GLAPIENTRY
#endif
struct GLUtesselator;
#define GLU_TESS_VERTEX_DATA 100107
#define GLU_TESS_EDGE_FLAG_DATA 100110
#define GLU_TESS_COMBINE_DATA 100111
#define GLU_TESS_ERROR_DATA 100109
#define GLU_OUT_OF_MEMORY 100902
#define GLU_TESS_WINDING_RULE 100140
#define GLU_TESS_WINDING_NONZERO 100131
extern "C" {
GLUtesselator* gluNewTess();
void gluDeleteTess(GLUtesselator* tess);
void gluTessProperty(GLUtesselator* tess, GLenum which, GLdouble value);
void gluTessNormal(GLUtesselator* tess, GLdouble x, GLdouble y, GLdouble z);
void gluTessCallback(GLUtesselator* tess, GLenum which, void (*callback)());
void gluTessBeginPolygon(GLUtesselator* tess, void* data);
void gluTessBeginContour(GLUtesselator* tess);
void gluTessVertex(GLUtesselator* tess, GLdouble* location, void* data);
void gluTessEndContour(GLUtesselator* tess);
void gluTessEndPolygon(GLUtesselator* tess);
}

// The demo's code spells the standard names; the layer's own source sees ES 2's.
#ifndef GL1ES_NO_RENAMING
#define glMatrixMode gl1esMatrixMode
#define glLoadIdentity gl1esLoadIdentity
#define glTranslatef gl1esTranslatef
#define glRotatef gl1esRotatef
#define gluPerspective gl1esPerspective
#define glBegin gl1esBegin
#define glEnd gl1esEnd
#define glVertex3f gl1esVertex3f
#define glNormal3f gl1esNormal3f
#define glColor3f gl1esColor3f
#define glColor4f gl1esColor4f
#define glColor4ub gl1esColor4ub
#define glTexCoord2f gl1esTexCoord2f
#define glTexCoord2d gl1esTexCoord2d
#define glEnableClientState gl1esEnableClientState
#define glDisableClientState gl1esDisableClientState
#define glVertexPointer gl1esVertexPointer
#define glNormalPointer gl1esNormalPointer
#define glDrawArrays gl1esDrawArrays
#define glPushClientAttrib gl1esPushClientAttrib
#define glPopClientAttrib gl1esPopClientAttrib
#define glGenLists gl1esGenLists
#define glDeleteLists gl1esDeleteLists
#define glNewList gl1esNewList
#define glEndList gl1esEndList
#define glCallLists gl1esCallLists
#define glListBase gl1esListBase
#define glPushAttrib gl1esPushAttrib
#define glPopAttrib gl1esPopAttrib
#define glEnable gl1esEnable
#define glDisable gl1esDisable
#define glLightfv gl1esLightfv
#define glShadeModel gl1esShadeModel
#define glBlendFunc gl1esBlendFunc
#define glHint gl1esHint
#define glPolygonMode gl1esPolygonMode
#define glGenTextures gl1esGenTextures
#define glBindTexture gl1esBindTexture
#define glTexParameteri gl1esTexParameteri
#define glTexImage2D gl1esTexImage2D
#define glPixelStorei gl1esPixelStorei
#define glClear gl1esClear
#define glClearColor gl1esClearColor
#define glClearDepth gl1esClearDepth
#define glScissor gl1esScissor
#define glViewport gl1esViewport
#define glReadBuffer gl1esReadBuffer
#define glReadPixels gl1esReadPixels
#define glFlush gl1esFlush
#define glFinish gl1esFinish
#define glGetString gl1esGetString
#endif
