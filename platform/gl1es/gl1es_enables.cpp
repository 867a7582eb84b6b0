// Capabilities, lights and the attribute stack: the fixed-function state the demo sets.
#include "platform/gl1es/gl1es_state.h"

#include <cstring>

using namespace gl1es;

namespace {
// Primitives held back are drawn first, under the state they were made with. Lights, lighting and
// colour material live only in the layer and set lightsStale. Texturing lives only in the layer as
// well. Blend is kept in the layer and also passed to ES 2, as is any other cap.
void setCapability(GLenum cap, bool on) {
  // Without a ready context the call changes nothing, not even the layer's own state.
  if (!layer.ready) return;
  flushBatch();
  if (Light* light = lightFor(cap)) {
    light->enabled = on;
    layer.lightsStale = true;
    return;
  }
  switch (cap) {
    case GL_LIGHTING:
      layer.state.lighting = on;
      layer.lightsStale = true;
      return;
    case GL_COLOR_MATERIAL:
      layer.state.colourMaterial = on;
      layer.lightsStale = true;
      return;
    case GL_TEXTURE_2D:
      layer.state.texturing = on;
      return;
    case GL_BLEND:
      layer.state.blend = on;
      break;
    default:
      break;
  }
  if (on)
    glEnable(cap);
  else
    glDisable(cap);
}

// The mask given at push time picks which groups come back.
void restoreServerState(const SavedServerState& saved) {
  const ServerState& from = saved.state;
  ServerState& to = layer.state;
  if (saved.mask & GL_CURRENT_BIT) {
    std::memcpy(to.colour, from.colour, sizeof to.colour);
    std::memcpy(to.normal, from.normal, sizeof to.normal);
    std::memcpy(to.texCoord, from.texCoord, sizeof to.texCoord);
  }
  if (saved.mask & (GL_ENABLE_BIT | GL_LIGHTING_BIT)) {
    to.lighting = from.lighting;
    to.colourMaterial = from.colourMaterial;
    for (int i = 0; i < maxLights; ++i) to.lights[i].enabled = from.lights[i].enabled;
    layer.lightsStale = true;
  }
  // Each light's parameters come back whole, but the enabled flag set by the block above is kept.
  if (saved.mask & GL_LIGHTING_BIT) {
    for (int i = 0; i < maxLights; ++i) {
      const bool enabled = to.lights[i].enabled;
      to.lights[i] = from.lights[i];
      to.lights[i].enabled = enabled;
    }
  }
  if (saved.mask & (GL_ENABLE_BIT | GL_TEXTURE_BIT)) to.texturing = from.texturing;
  // Blend goes through setCapability so that ES 2's blend follows it. It is skipped when
  // unchanged, which avoids a flush.
  if ((saved.mask & GL_ENABLE_BIT) && to.blend != from.blend) setCapability(GL_BLEND, from.blend);
  if (saved.mask & GL_LIST_BIT) to.listBase = from.listBase;
}
}  // namespace

void gl1esEnable(GLenum cap) { setCapability(cap, true); }
void gl1esDisable(GLenum cap) { setCapability(cap, false); }

// A position is taken through the modelview current at this call. Other names, such as
// GL_SPECULAR, store nothing but still flush and set lightsStale.
void gl1esLightfv(GLenum which, GLenum name, const GLfloat* values) {
  Light* light = lightFor(which);
  if (!light || !values) return;
  flushBatch();
  if (name == GL_AMBIENT) std::memcpy(light->ambient, values, sizeof light->ambient);
  if (name == GL_DIFFUSE) std::memcpy(light->diffuse, values, sizeof light->diffuse);
  if (name == GL_POSITION) transformPoint(layer.modelview, values, light->position);
  layer.lightsStale = true;
}

// Pushes past maxAttribDepth are dropped. The whole state is saved either way.
void gl1esPushAttrib(GLbitfield mask) {
  if (layer.attribStack.size() < maxAttribDepth) layer.attribStack.push_back({mask, layer.state});
}

// Popping an empty stack does nothing. Held-back primitives are drawn before the state changes
// under them.
void gl1esPopAttrib() {
  if (layer.attribStack.empty()) return;
  flushBatch();
  restoreServerState(layer.attribStack.back());
  layer.attribStack.pop_back();
}

// Colours are interpolated across every triangle: smooth shading is all there is.
void gl1esShadeModel(GLenum) {}
// Hints are ignored.
void gl1esHint(GLenum, GLenum) {}
// Filled polygons are all ES 2 draws.
void gl1esPolygonMode(GLenum, GLenum) {}

// Held-back primitives must be drawn with the blend factors they were issued under.
void gl1esBlendFunc(GLenum source, GLenum destination) {
  flushBatch();
  glBlendFunc(source, destination);
}
