// The shadow map's pixel shader. The map is cleared to white; every caster drawn into it
// leaves the shadow's grey, and a caster's transparent pixels (leaves, fences) leave nothing.
// The frame later multiplies the ground by the map's colour.
in vec4 vDiffuse;
out vec4 fragColor;

void main()
{
    if (vDiffuse.a < 0.125)
        discard;
    fragColor = vec4(0.55, 0.55, 0.6, 1.0);
}
