
// State-pass entry: the effect's fxState over the undisplaced picture.
void main()
{
    fxSetUV(i_uv);
    fragColor = clamp( fxState( i_uv / maxUV ), vec4( 0.0 ), vec4( 65000.0 ) );
}
