// A one-off offscreen picture for a screenshot's extra passes (object numbers, the
// interface's cover): made and bound on construction, the previous draw target bound
// again and everything deleted on destruction.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/window/gl.h"

namespace cb::window {

class OffscreenPicture {
  public:
    enum class Depth { None, With };

    OffscreenPicture(int width, int height, Depth depth) : width_(width), height_(height) {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous_);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        colour_ = attach(GL_RGBA8, GL_COLOR_ATTACHMENT0);
        if (depth == Depth::With)
            depth_ = attach(GL_DEPTH_COMPONENT24, GL_DEPTH_ATTACHMENT);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (complete_) {
            glViewport(0, 0, width, height);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | (depth == Depth::With ? GL_DEPTH_BUFFER_BIT : 0));
        }
    }
    ~OffscreenPicture() {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_));
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(1, &colour_);
        if (depth_)
            glDeleteRenderbuffers(1, &depth_);
    }
    OffscreenPicture(const OffscreenPicture&) = delete;
    OffscreenPicture& operator=(const OffscreenPicture&) = delete;

    // False when the driver cannot make it; nothing is drawn then.
    bool complete() const { return complete_; }

    // The picture as RGBA bytes, rows from the bottom as GL keeps them.
    std::vector<uint8_t> read() const {
        std::vector<uint8_t> rgba(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

  private:
    GLuint attach(GLenum format, GLenum attachment) const {
        GLuint buffer = 0;
        glGenRenderbuffers(1, &buffer);
        glBindRenderbuffer(GL_RENDERBUFFER, buffer);
        glRenderbufferStorage(GL_RENDERBUFFER, format, width_, height_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer);
        return buffer;
    }

    int width_, height_;
    GLint previous_ = 0;
    GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
    bool complete_ = false;
};

}  // namespace cb::window
