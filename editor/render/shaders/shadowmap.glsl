// The shadow map's pixel shader. The map is cleared to white and to the farthest depth; every
// caster drawn into it leaves its depth and the shadow's grey, and what is transparent in a
// caster (the texture of its first stage, or its colour: leaves round a tree's outline, a
// fence's gaps) leaves nothing. The frame later darkens the ground that lies deeper than the
// map's depth from the light.
in vec4 vDiffuse;
in vec4 vTex0;
uniform sampler2D uTex0;
out vec4 fragColor;

void main()
{
    if (vDiffuse.a * texture(uTex0, vTex0.xy).a < 0.5)
        discard;
    fragColor = vec4(0.55, 0.55, 0.6, 1.0);
}
