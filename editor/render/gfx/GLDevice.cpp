/*
 * Implements the graphics device on OpenGL: textures (S3TC-compressed where the driver has it,
 * otherwise decompressed with squish), render targets whose depth texture can serve as a shadow
 * map, vertex and index buffers uploaded on demand, and shader programs cached by shader key and
 * optional pixel shader. Resources hold their GL names and, on destruction, queue them in a trash
 * shared through weak pointers; the device deletes them in EmptyTrash, which Clear, the create
 * calls, draws and the destructor run while its context is current. Each indexed draw validates
 * its arguments, finds or builds the program for the current pipeline state, applies fixed state
 * and uniforms, uploads stream and indices, points the vertex attributes at the stream's layout
 * and draws. SetRenderTarget saves the previous framebuffer and size once and restores them when
 * passed null.
 */
#include <epoxy/gl.h>

#include "render/gfx/GLDevice.h"

#include <squish.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace gfx
{
// GL names of freed buffers and textures, deleted at the device's next call (when its
// context is current again).
struct TGLDevice::TTrash
{
    std::vector<GLuint> Buffers;
    std::vector<GLuint> Textures;
    // Framebuffer names come only from render targets, whose destructors queue them with their
    // depth textures.
    std::vector<GLuint> Framebuffers;
};

// A linked program with the location of each uniform it uses; a location stays -1 where the
// program lacks that uniform, and GL ignores glUniform calls at location -1, so ApplyUniforms can
// set them all unconditionally.
struct TGLDevice::TProgram
{
    GLuint Id = 0;
    GLint World = -1, View = -1, Proj = -1, TexMat = -1;
    GLint LightDir = -1, LightDiffuse = -1, LightAmbient = -1, LightOn = -1;
    GLint MatDiffuse = -1, MatAmbient = -1, MatEmissive = -1, Ambient = -1;
    GLint FogStart = -1, FogEnd = -1, FogDensity = -1, FogColor = -1;
    GLint AlphaRef = -1, TFactor = -1;
    // One sampler location per texture stage, bound in ApplyUniforms to texture unit i.
    GLint Tex[MaxStages] = {-1, -1, -1, -1};
    GLint ShadowMat = -1, ShadowMap = -1, ShadowStrength = -1;
};

namespace
{
// The GL buffer behind a TGfxBuffer; Owner records which device created it, so Upload on another
// device makes a fresh one, and Capacity is the size last allocated, so uploads of the same size
// reuse the storage.
struct TGLBuffer : TGpuResource
{
    GLuint Name = 0;
    size_t Capacity = 0;
    // Weak, so a buffer that outlives its device finds the trash gone and drops its name instead
    // of writing into freed memory.
    std::weak_ptr<TGLDevice::TTrash> Trash;
    const void* Owner = nullptr;
    // The name is queued rather than deleted, since the destructor may run when the device's
    // context is not current.
    ~TGLBuffer() override
    {
        if (auto trash = Trash.lock())
            trash->Buffers.push_back(Name);
    }
};

// A 2D texture whose levels arrive one by one through SetLevel; FPresent tracks which levels hold
// data, and GL_TEXTURE_MAX_LEVEL is kept at the last of the unbroken run from level 0.
class TGLTexture : public TGfxTexture
{
public:
    TGLTexture(uint32_t w, uint32_t h, uint32_t levels, TTextureFormat format, bool compressed,
               std::weak_ptr<TGLDevice::TTrash> trash)
        : TGfxTexture(w, h, levels, format), FCompressed(compressed), FTrash(std::move(trash))
    {
        glGenTextures(1, &FName);
        glBindTexture(GL_TEXTURE_2D, FName);
        // Starting with MAX_LEVEL 0 and a non-mipmapped min filter keeps the texture complete, and
        // so sampleable, with only level 0.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
    ~TGLTexture() override
    {
        if (auto trash = FTrash.lock())
            trash->Textures.push_back(FName);
    }
    GLuint Name() const { return FName; }
    // Levels 0 .. n-1 all present: the ones the sampler may use.
    int CompleteLevels() const
    {
        int n = 0;
        while (n < int(FPresent.size()) && FPresent[size_t(n)])
            ++n;
        return n;
    }

    int SetLevel(uint32_t level, const void* data, size_t bytes) override
    {
        if (level >= Levels() || !data)
            return ErrInvalidCall;
        const uint32_t w = LevelWidth(level), h = LevelHeight(level);
        // The data must be exactly one level's worth for this format at the level's size; anything
        // else is refused before GL sees it.
        if (bytes != TextureLevelBytes(Format(), w, h))
            return ErrInvalidCall;
        glBindTexture(GL_TEXTURE_2D, FName);
        // Rows are read tightly packed, with no padding to a four-byte boundary.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // BGRA with the reversed 8-8-8-8 type reads each 32-bit word as ARGB, whatever the
        // machine's byte order.
        if (Format() == TTextureFormat::ARGB8)
            glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, data);
        else if (FCompressed)
        {
            // Any compressed format other than DXT1 and DXT3 is uploaded as DXT5.
            const GLenum internal =
                Format() == TTextureFormat::DXT1   ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                : Format() == TTextureFormat::DXT3 ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                                   : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), internal, GLsizei(w), GLsizei(h), 0,
                                   GLsizei(bytes), data);
        }
        else
        {
            // Without S3TC in use, squish decompresses the blocks on the CPU and the level is
            // uploaded as plain RGBA bytes.
            const int flags = Format() == TTextureFormat::DXT1   ? squish::kDxt1
                              : Format() == TTextureFormat::DXT3 ? squish::kDxt3
                                                                 : squish::kDxt5;
            // Four bytes per pixel: a 64 x 32 level needs 8192.
            std::vector<squish::u8> rgba(size_t(w) * h * 4);
            squish::DecompressImage(rgba.data(), int(w), int(h), data, flags);
            glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, rgba.data());
        }
        if (FPresent.size() < Levels())
            FPresent.resize(Levels());
        FPresent[level] = true;
        // The sampler is limited to the complete run, so it never reaches a missing level; with
        // only level 2 set CompleteLevels is 0 and std::max keeps MAX_LEVEL at 0 rather than -1.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, std::max(0, CompleteLevels() - 1));
        return glGetError() == GL_NO_ERROR ? Ok : ErrInvalidCall;
    }

private:
    GLuint FName = 0;
    bool FCompressed;
    std::weak_ptr<TGLDevice::TTrash> FTrash;
    std::vector<bool> FPresent;
};

// A texture with a framebuffer and a depth buffer of its own, to draw into. The depth buffer
// is a texture too, so that what is drawn later can compare against it (shadow maps).
class TGLRenderTarget : public TGLTexture
{
public:
    // One ARGB8 level drawn through its own framebuffer, with a 24-bit depth, 8-bit stencil
    // texture attached.
    TGLRenderTarget(uint32_t w, uint32_t h, std::weak_ptr<TGLDevice::TTrash> trash)
        : TGLTexture(w, h, 1, TTextureFormat::ARGB8, false, trash), FTrash(std::move(trash))
    {
        // Filling with white gives the target defined pixels before the first draw and, through
        // SetLevel, marks level 0 present so CompleteLevels is 1 and it can be sampled.
        const std::vector<uint32_t> white(size_t(w) * h, 0xffffffffu);
        SetLevel(0, white.data(), white.size() * 4);
        // Linear filtering replaces the nearest filter the base constructor set.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GLint previous = 0;
        // The current draw framebuffer is restored after setup, so creating a target does not
        // change where the device is drawing.
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
        glGenFramebuffers(1, &FFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, FFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Name(), 0);
        // Sampled through a shadow sampler: filtered comparisons, clamped at the edges.
        glGenTextures(1, &FDepth);
        glBindTexture(GL_TEXTURE_2D, FDepth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, GLsizei(w), GLsizei(h), 0,
                     GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // With comparison on, sampling the depth texture returns whether the reference depth is
        // less than or equal to the stored one, not the depth itself.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, FDepth,
                               0);
        // CreateRenderTarget refuses a target whose framebuffer GL reports incomplete.
        FComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    }
    ~TGLRenderTarget() override
    {
        // The base destructor queues the colour texture; this one adds the framebuffer and the
        // depth texture.
        if (auto trash = FTrash.lock())
        {
            trash->Framebuffers.push_back(FFramebuffer);
            trash->Textures.push_back(FDepth);
        }
    }
    GLuint Framebuffer() const { return FFramebuffer; }
    GLuint Depth() const { return FDepth; }
    bool Complete() const { return FComplete; }

private:
    // A copy of its own, as the base class keeps its trash pointer private.
    std::weak_ptr<TGLDevice::TTrash> FTrash;
    GLuint FFramebuffer = 0, FDepth = 0;
    bool FComplete = false;
};

// Maps the device's blend factors to GL; any value not listed becomes GL_ONE.
GLenum BlendFactor(uint32_t b)
{
    switch (b)
    {
    case BlendZero:
        return GL_ZERO;
    case BlendSrcColor:
        return GL_SRC_COLOR;
    case BlendInvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case BlendSrcAlpha:
        return GL_SRC_ALPHA;
    case BlendInvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BlendDestAlpha:
        return GL_DST_ALPHA;
    case BlendInvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case BlendDestColor:
        return GL_DST_COLOR;
    case BlendInvDestColor:
        return GL_ONE_MINUS_DST_COLOR;
    default:
        return GL_ONE;
    }
}

// Maps the device's comparison functions to GL; any value not listed becomes GL_ALWAYS.
GLenum DepthFunc(uint32_t c)
{
    switch (c)
    {
    case CmpNever:
        return GL_NEVER;
    case CmpLess:
        return GL_LESS;
    case CmpEqual:
        return GL_EQUAL;
    case CmpLessEqual:
        return GL_LEQUAL;
    case CmpGreater:
        return GL_GREATER;
    case CmpNotEqual:
        return GL_NOTEQUAL;
    case CmpGreaterEqual:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

void SetColor(GLint loc, const TColorValue& c)
{
    glUniform4f(loc, c.r, c.g, c.b, c.a);
}

// Scales each byte of an ARGB word to 0..1: a red byte of 0x80 becomes about 0.502.
void SetARGB(GLint loc, TColorARGB c)
{
    glUniform4f(loc, ColorR(c) / 255.0f, ColorG(c) / 255.0f, ColorB(c) / 255.0f,
                ColorA(c) / 255.0f);
}

void SetMatrix(GLint loc, const TMatrix4f& m)
{
    // A row-vector matrix in memory is the column-major matrix of the same transform.
    glUniformMatrix4fv(loc, 1, GL_FALSE, &m.m[0][0]);
}

// Returns the compiled shader, or 0 with error holding the driver's log (at most 1023 characters)
// after deleting the failed shader.
GLuint Compile(GLenum type, const std::string& source, std::string& error)
{
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("Shader compile error: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}
} // namespace

// Needs the context current: it queries the S3TC extension, makes the shared vertex array and the
// 1 x 1 white texture, and takes the initial target size from the current viewport.
TGLDevice::TGLDevice() : FTrash(std::make_shared<TTrash>())
{
    FS3TC = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    // S3TC is used wherever the driver offers it; FS3TC keeps what the driver offers.
    FUseS3TC = FS3TC;
    glGenVertexArrays(1, &FVao);
    // Stages without a texture read white, so "texture x diffuse" leaves the diffuse colour.
    glGenTextures(1, &FWhite);
    glBindTexture(GL_TEXTURE_2D, FWhite);
    const uint32_t white = 0xffffffffu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    // A negative viewport size is clamped to 0.
    FTargetWidth = uint32_t(std::max(0, vp[2]));
    FTargetHeight = uint32_t(std::max(0, vp[3]));
}

// Resources that outlive the device hold only weak pointers to its trash, so after this their
// names are no longer queued anywhere.
TGLDevice::~TGLDevice()
{
    EmptyTrash();
    for (auto& [id, program] : FPrograms)
        glDeleteProgram(program->Id);
    glDeleteTextures(1, &FWhite);
    glDeleteVertexArrays(1, &FVao);
}

// Deletes every queued name in one call per kind, skipping kinds with nothing queued.
void TGLDevice::EmptyTrash()
{
    if (!FTrash->Buffers.empty())
        glDeleteBuffers(GLsizei(FTrash->Buffers.size()), FTrash->Buffers.data());
    if (!FTrash->Textures.empty())
        glDeleteTextures(GLsizei(FTrash->Textures.size()), FTrash->Textures.data());
    if (!FTrash->Framebuffers.empty())
        glDeleteFramebuffers(GLsizei(FTrash->Framebuffers.size()), FTrash->Framebuffers.data());
    FTrash->Buffers.clear();
    FTrash->Textures.clear();
    FTrash->Framebuffers.clear();
}

// The height set here is what ApplyFixedState uses to flip viewport Y into GL's bottom-up
// coordinates when drawing to the default framebuffer.
void TGLDevice::SetTargetSize(uint32_t width, uint32_t height)
{
    FTargetWidth = width;
    FTargetHeight = height;
}

// Returns null for a zero size or one over the driver's maximum; otherwise the level count is
// capped at the full mip chain.
std::shared_ptr<TGfxTexture> TGLDevice::CreateTexture(uint32_t width, uint32_t height,
                                                      uint32_t levels, TTextureFormat format)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width == 0 || height == 0 || width > uint32_t(maxSize) || height > uint32_t(maxSize))
        return nullptr;
    uint32_t full = 1;
    // Counts levels down to 1 x 1 along the larger side: for 256 x 64, shifting 256 reaches 0
    // after 9 steps, so full is 9 (256, 128, ..., 1).
    while ((std::max(width, height) >> full) != 0)
        ++full;
    // A level count of 0, or one larger than the chain, asks for the full chain.
    if (levels == 0 || levels > full)
        levels = full;
    EmptyTrash();
    // Only the DXT formats are stored compressed; ARGB8 never is.
    return std::make_shared<TGLTexture>(width, height, levels, format,
                                        FUseS3TC && format != TTextureFormat::ARGB8, FTrash);
}

std::shared_ptr<TGfxTexture> TGLDevice::CreateRenderTarget(uint32_t width, uint32_t height)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width == 0 || height == 0 || width > uint32_t(maxSize) || height > uint32_t(maxSize))
        return nullptr;
    // The constructor makes GL calls, so the context is current here and the trash can be emptied.
    EmptyTrash();
    auto target = std::make_shared<TGLRenderTarget>(width, height, FTrash);
    // An incomplete target is discarded at once; its destructor queues its names for the next
    // EmptyTrash.
    if (!target->Complete())
    {
        FLastError = "The render target's framebuffer is not complete";
        return nullptr;
    }
    return target;
}

int TGLDevice::SetRenderTarget(const std::shared_ptr<TGfxTexture>& target)
{
    // Null goes back to the framebuffer and size saved when the first target was bound; with no
    // target bound it does nothing.
    if (!target)
    {
        if (FRenderTarget)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, GLuint(FSavedFramebuffer));
            FTargetWidth = FSavedWidth;
            FTargetHeight = FSavedHeight;
            FRenderTarget.reset();
        }
        return Ok;
    }
    // Only render targets made by a GL device can be drawn into.
    auto* own = dynamic_cast<TGLRenderTarget*>(target.get());
    if (!own)
        return ErrInvalidCall;
    // Switching from one target straight to another keeps the values saved before the first, so
    // null always returns to the original framebuffer.
    if (!FRenderTarget)
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &FSavedFramebuffer);
        FSavedWidth = FTargetWidth;
        FSavedHeight = FTargetHeight;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, own->Framebuffer());
    FTargetWidth = target->Width();
    FTargetHeight = target->Height();
    FRenderTarget = target;
    return Ok;
}

int TGLDevice::ReadRenderTarget(const TGfxTexture& target, std::vector<uint32_t>& pixels)
{
    // Copies the target's pixels as ARGB words, top row first, restoring the read framebuffer
    // afterwards.
    const auto* own = dynamic_cast<const TGLRenderTarget*>(&target);
    if (!own)
        return ErrInvalidCall;
    const uint32_t w = target.Width(), h = target.Height();
    std::vector<uint32_t> rows(size_t(w) * h);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, own->Framebuffer());
    // Rows of 32-bit pixels are multiples of four bytes, so alignment 4 adds no padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    // GL's rows run bottom to top.
    pixels.resize(rows.size());
    // For a 480-row target, output row 0 takes GL row 479 and row 479 takes GL row 0.
    for (uint32_t y = 0; y < h; ++y)
        std::copy_n(&rows[size_t(h - 1 - y) * w], w, &pixels[size_t(y) * w]);
    return glGetError() == GL_NO_ERROR ? Ok : ErrInvalidCall;
}

// Returns a handle counted from 1 (0 on failure); the source, with a version line added when it
// has none, is kept and compiled again for each program built in ProgramFor.
unsigned TGLDevice::CreatePixelShader(const std::string& source, std::string& error)
{
    const std::string text =
        source.find("#version") == std::string::npos ? "#version 330 core\n" + source : source;
    // Compiled once now, so a broken file is reported when it is loaded, not when drawn.
    const GLuint shader = Compile(GL_FRAGMENT_SHADER, text, error);
    if (!shader)
        return 0;
    glDeleteShader(shader);
    FPixelShaders.push_back(text);
    return unsigned(FPixelShaders.size());
}

// Write masks are switched on for each buffer being cleared, since glClear respects them; depth is
// clamped to [0, 1] and stencil always clears to 0.
int TGLDevice::Clear(uint32_t flags, TColorARGB color, float z)
{
    EmptyTrash();
    GLbitfield mask = 0;
    if (flags & ClearTarget)
    {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(ColorR(color) / 255.0f, ColorG(color) / 255.0f, ColorB(color) / 255.0f,
                     ColorA(color) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & ClearZBuffer)
    {
        glDepthMask(GL_TRUE);
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & ClearStencil)
    {
        glStencilMask(0xff);
        glClearStencil(0);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // glClear is limited by the scissor test, so disabling it makes the clear cover the whole
    // target.
    glDisable(GL_SCISSOR_TEST);
    glClear(mask);
    return glGetError() == GL_NO_ERROR ? Ok : ErrInvalidCall;
}

TGLDevice::TProgram* TGLDevice::ProgramFor(const TShaderKey& key, unsigned pixelShader)
{
    // A handle beyond those created falls back to 0, the fragment shader generated from the key.
    if (pixelShader > FPixelShaders.size())
        pixelShader = 0;
    // Programs are cached by key, with the pixel shader's handle appended: handle 2 gives the
    // key's Id followed by "|ps2".
    const std::string id = pixelShader ? key.Id() + "|ps" + std::to_string(pixelShader) : key.Id();
    auto found = FPrograms.find(id);
    if (found != FPrograms.end())
        return found->second.get();
    const GLuint vs = Compile(GL_VERTEX_SHADER, VertexShaderSource(key), FLastError);
    if (!vs)
        return nullptr;
    const GLuint fs = Compile(
        GL_FRAGMENT_SHADER,
        pixelShader ? FPixelShaders[pixelShader - 1] : FragmentShaderSource(key), FLastError);
    if (!fs)
    {
        glDeleteShader(vs);
        return nullptr;
    }
    auto p = std::make_unique<TProgram>();
    p->Id = glCreateProgram();
    glAttachShader(p->Id, vs);
    glAttachShader(p->Id, fs);
    glLinkProgram(p->Id);
    // Deleting the shaders once linked only flags them, as the program holds them while they stay
    // attached.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p->Id, GL_LINK_STATUS, &ok);
    // A failed compile or link leaves nothing in the cache and returns null with FLastError set.
    if (!ok)
    {
        char log[1024] = {};
        glGetProgramInfoLog(p->Id, sizeof log, nullptr, log);
        FLastError = std::string("Shader link error: ") + log;
        glDeleteProgram(p->Id);
        return nullptr;
    }
    // Uniform locations are looked up once, when the program is built.
    auto loc = [&](const char* name) { return glGetUniformLocation(p->Id, name); };
    p->World = loc("uWorld");
    p->View = loc("uView");
    p->Proj = loc("uProj");
    p->TexMat = loc("uTexMat");
    p->LightDir = loc("uLightDir");
    p->LightDiffuse = loc("uLightDiffuse");
    p->LightAmbient = loc("uLightAmbient");
    p->LightOn = loc("uLightOn");
    p->MatDiffuse = loc("uMatDiffuse");
    p->MatAmbient = loc("uMatAmbient");
    p->MatEmissive = loc("uMatEmissive");
    p->Ambient = loc("uAmbient");
    p->FogStart = loc("uFogStart");
    p->FogEnd = loc("uFogEnd");
    p->FogDensity = loc("uFogDensity");
    p->FogColor = loc("uFogColor");
    p->AlphaRef = loc("uAlphaRef");
    p->TFactor = loc("uTFactor");
    for (int i = 0; i < MaxStages; ++i)
        p->Tex[i] = loc(("uTex" + std::to_string(i)).c_str());
    p->ShadowMat = loc("uShadowMat");
    p->ShadowMap = loc("uShadowMap");
    p->ShadowStrength = loc("uShadowStrength");
    TProgram* result = p.get();
    FPrograms.emplace(id, std::move(p));
    return result;
}

// Sets depth, blending, culling, fill mode and viewport from the pipeline state before each draw.
void TGLDevice::ApplyFixedState()
{
    const TPipelineState& s = FState;
    if (s.Get(TRenderState::ZEnable))
    {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(DepthFunc(s.Get(TRenderState::ZFunc)));
    }
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(s.Get(TRenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    if (s.Get(TRenderState::AlphaBlendEnable))
    {
        glEnable(GL_BLEND);
        glBlendFunc(BlendFactor(s.Get(TRenderState::SrcBlend)),
                    BlendFactor(s.Get(TRenderState::DestBlend)));
    }
    else
        glDisable(GL_BLEND);
    // Front faces are clockwise on screen; the projection keeps the screen's handedness.
    glFrontFace(GL_CW);
    // With front faces clockwise, culling GL's back faces removes counterclockwise triangles, as
    // CullCCW asks, and CullCW culls the clockwise front ones; any other mode culls nothing.
    switch (s.Get(TRenderState::CullMode))
    {
    case CullCCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    case CullCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    default:
        glDisable(GL_CULL_FACE);
        break;
    }
    const uint32_t fill = s.Get(TRenderState::FillMode);
    // Any fill mode besides wireframe and point draws solid.
    glPolygonMode(GL_FRONT_AND_BACK, fill == FillWireFrame ? GL_LINE
                                     : fill == FillPoint   ? GL_POINT
                                                           : GL_FILL);
    const TViewport& vp = s.Viewport;
    // The viewport's Y counts from the top, GL's from the bottom: a viewport at Y 100, 200 high,
    // on a 600-high target starts at GL y 300.
    const int64_t y = int64_t(FTargetHeight) - int64_t(vp.Y) - int64_t(vp.Height);
    glViewport(GLint(vp.X), GLint(y), GLsizei(vp.Width), GLsizei(vp.Height));
    glDepthRange(vp.MinZ, vp.MaxZ);
}

void TGLDevice::ApplyUniforms(const TProgram& p)
{
    const TPipelineState& s = FState;
    SetMatrix(p.World, s.Transforms[size_t(TTransform::World)]);
    SetMatrix(p.View, s.Transforms[size_t(TTransform::View)]);
    SetMatrix(p.Proj, s.Transforms[size_t(TTransform::Projection)]);
    // Uploads MaxStages matrices in one call, starting at Texture0 in Transforms.
    if (p.TexMat >= 0)
        glUniformMatrix4fv(p.TexMat, MaxStages, GL_FALSE,
                           &s.Transforms[size_t(TTransform::Texture0)].m[0][0]);
    // The light direction is normalized before the shader sees it.
    const TVector3f dir = Vec3Normalize(s.Light.Direction);
    glUniform3f(p.LightDir, dir.x, dir.y, dir.z);
    SetColor(p.LightDiffuse, s.Light.Diffuse);
    SetColor(p.LightAmbient, s.Light.Ambient);
    // Lighting is on only when the light is enabled and directional; any other light type draws
    // unlit.
    glUniform1f(p.LightOn, s.LightEnabled && s.Light.Type == LightDirectional ? 1.0f : 0.0f);
    SetColor(p.MatDiffuse, s.Material.Diffuse);
    SetColor(p.MatAmbient, s.Material.Ambient);
    SetColor(p.MatEmissive, s.Material.Emissive);
    SetARGB(p.Ambient, s.Get(TRenderState::Ambient));
    // Fog start, end and density are floats stored as bit patterns in the render states.
    glUniform1f(p.FogStart, BitsFloat(s.Get(TRenderState::FogStart)));
    glUniform1f(p.FogEnd, BitsFloat(s.Get(TRenderState::FogEnd)));
    glUniform1f(p.FogDensity, BitsFloat(s.Get(TRenderState::FogDensity)));
    SetARGB(p.FogColor, s.Get(TRenderState::FogColor));
    // Only the low byte of the alpha reference counts, passed on the 0..255 scale: 0x180 gives
    // 128.
    glUniform1f(p.AlphaRef, float(s.Get(TRenderState::AlphaRef) & 0xff));
    SetARGB(p.TFactor, s.Get(TRenderState::TextureFactor));
    if (p.ShadowMap >= 0)
    {
        // The shadow map's depth on the unit after the stages'.
        SetMatrix(p.ShadowMat, s.Transforms[size_t(TTransform::Shadow)]);
        glUniform1f(p.ShadowStrength, BitsFloat(s.Get(TRenderState::ShadowStrength)));
        // The unit after the last stage, so the shadow map never shares a unit with a stage
        // texture.
        glUniform1i(p.ShadowMap, MaxStages);
        glActiveTexture(GLenum(GL_TEXTURE0 + MaxStages));
        const auto* map = dynamic_cast<const TGLRenderTarget*>(FShadowMap.get());
        // Without a GL render target as the shadow map, the unit is left with texture 0.
        glBindTexture(GL_TEXTURE_2D, map ? map->Depth() : 0);
    }
    for (int i = 0; i < MaxStages; ++i)
    {
        if (p.Tex[i] < 0)
            continue;
        glUniform1i(p.Tex[i], i);
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        auto* texture = static_cast<TGLTexture*>(FTextures[size_t(i)].get());
        // A stage with no texture, or whose level 0 is missing, reads the white texture.
        if (!texture || texture->CompleteLevels() == 0)
        {
            glBindTexture(GL_TEXTURE_2D, FWhite);
            continue;
        }
        glBindTexture(GL_TEXTURE_2D, texture->Name());
        auto wrap = [](uint32_t a)
        {
            return GLint(a == AddressClamp    ? GL_CLAMP_TO_EDGE
                         : a == AddressMirror ? GL_MIRRORED_REPEAT
                                              : GL_REPEAT);
        };
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(s.Get(i, TStageState::AddressU)));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(s.Get(i, TStageState::AddressV)));
        // A filter at or above FilterLinear counts as linear.
        const bool magLinear = s.Get(i, TStageState::MagFilter) >= FilterLinear;
        const bool minLinear = s.Get(i, TStageState::MinFilter) >= FilterLinear;
        // With only one complete level the mip filter is ignored and a plain linear or nearest min
        // filter is used.
        const uint32_t mip =
            texture->CompleteLevels() > 1 ? s.Get(i, TStageState::MipFilter) : FilterNone;
        GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        if (mip == FilterPoint)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (mip >= FilterLinear)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    }
    // Unit 0 is left active, so later texture binds outside the draw land on it.
    glActiveTexture(GL_TEXTURE0);
}

// Binds the buffer's GL object to target, creating one first when the buffer has none or one from
// another device, and uploads its data only while it is dirty.
unsigned TGLDevice::Upload(TGfxBuffer& buffer, unsigned target)
{
    auto* gpu = dynamic_cast<TGLBuffer*>(buffer.Gpu.get());
    if (!gpu || gpu->Owner != this)
    {
        auto fresh = std::make_unique<TGLBuffer>();
        glGenBuffers(1, &fresh->Name);
        fresh->Trash = FTrash;
        fresh->Owner = this;
        gpu = fresh.get();
        buffer.Gpu = std::move(fresh);
        // A copy that another device held is no use here.
        buffer.Lock();
    }
    glBindBuffer(target, gpu->Name);
    if (buffer.Dirty())
    {
        // An upload of the same size rewrites the existing storage; any other size reallocates: a
        // buffer growing from 1200 to 2400 bytes goes through glBufferData.
        if (gpu->Capacity == buffer.Size())
            glBufferSubData(target, 0, GLsizeiptr(buffer.Size()), buffer.Data().data());
        else
            glBufferData(target, GLsizeiptr(buffer.Size()), buffer.Data().data(), GL_STATIC_DRAW);
        gpu->Capacity = buffer.Size();
        buffer.MarkClean();
    }
    return gpu->Name;
}

int TGLDevice::DrawIndexedPrimitive(TPrimitive type, uint32_t minIndex, uint32_t numVertices,
                                    uint32_t startIndex, uint32_t primCount)
{
    EmptyTrash();
    uint32_t indexCount = 0;
    // ValidateDraw also works out the number of indices the primitive type and count need.
    if (const int r = ValidateDraw(type, minIndex, numVertices, startIndex, primCount, indexCount))
    {
        FLastError = "Invalid draw call";
        return r;
    }
    const uint32_t fvf = FStream->FVF();
    TShaderKey key = MakeShaderKey(FState, fvf);
    // Shadows need a map to compare with: one drawn by this device.
    if (key.Shadow && !dynamic_cast<const TGLRenderTarget*>(FShadowMap.get()))
        key.Shadow = false;
    // A pixel shader of our own may read the first stage's texture and coordinates.
    if (FPixelShader && key.Stages == 0)
        key.Stages = 1;
    // Returns ErrInvalidCall when the program cannot be built; FLastError then holds the compile
    // or link log.
    TProgram* program = ProgramFor(key, FPixelShader);
    if (!program)
        return ErrInvalidCall;
    glUseProgram(program->Id);
    ApplyFixedState();
    ApplyUniforms(*program);

    glBindVertexArray(FVao);
    Upload(*FStream, GL_ARRAY_BUFFER);
    const GLsizei stride = GLsizei(FVFStride(fvf));
    // The vertex array is shared by every draw, so attributes a previous format enabled are
    // switched off before this one's are set.
    for (int a = 0; a < AttrTex0 + 3; ++a)
        glDisableVertexAttribArray(GLuint(a));
    size_t offset = 0;
    // Each attribute starts where the previous ended, in position, normal, diffuse, specular,
    // texture order: with a normal, a diffuse colour and one coordinate set they sit at offsets 0,
    // 12, 24 and 28.
    auto attribute = [&](int location, GLint size, GLenum typeOf, bool normalized, size_t bytes)
    {
        glEnableVertexAttribArray(GLuint(location));
        glVertexAttribPointer(GLuint(location), size, typeOf, normalized ? GL_TRUE : GL_FALSE,
                              stride, reinterpret_cast<const void*>(offset));
        offset += bytes;
    };
    attribute(AttrPosition, 3, GL_FLOAT, false, 12);
    if (fvf & FVF_NORMAL)
        attribute(AttrNormal, 3, GL_FLOAT, false, 12);
    // Colours are stored as ARGB words: blue, green, red, alpha in memory.
    if (fvf & FVF_DIFFUSE)
        attribute(AttrDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, true, 4);
    if (fvf & FVF_SPECULAR)
        attribute(AttrSpecular, GL_BGRA, GL_UNSIGNED_BYTE, true, 4);
    for (uint32_t i = 0; i < FVFTexCount(fvf); ++i)
        attribute(AttrTex0 + int(i), 2, GL_FLOAT, false, 8);
    Upload(*FIndices, GL_ELEMENT_ARRAY_BUFFER);

    // Point, line and strip types map directly; a triangle list, and any type not listed, draws as
    // GL_TRIANGLES.
    GLenum mode = GL_TRIANGLES;
    switch (type)
    {
    case PrimPointList:
        mode = GL_POINTS;
        break;
    case PrimLineList:
        mode = GL_LINES;
        break;
    case PrimLineStrip:
        mode = GL_LINE_STRIP;
        break;
    case PrimTriangleStrip:
        mode = GL_TRIANGLE_STRIP;
        break;
    case PrimTriangleFan:
        mode = GL_TRIANGLE_FAN;
        break;
    default:
        break;
    }
    // Indices are 16-bit, so the byte offset is twice the start index: start index 30 begins 60
    // bytes into the index buffer.
    glDrawElements(mode, GLsizei(indexCount), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(size_t(startIndex) * 2));
    // The vertex array and program are unbound so no GL call made outside a draw changes them.
    glBindVertexArray(0);
    glUseProgram(0);
    // Any error GL reports is returned as ErrInvalidCall, with its code in FLastError.
    if (const GLenum e = glGetError(); e != GL_NO_ERROR)
    {
        FLastError = "GL error " + std::to_string(e);
        return ErrInvalidCall;
    }
    return Ok;
}

} // namespace gfx
