
// Pre-pass entry: the effect's fxPre over the undisplaced picture.
void main()
{
    fxSetUV(i_uv);
    fragColor = clamp( fxPre( i_uv / maxUV ), vec4( -65000.0 ), vec4( 65000.0 ) );
}
