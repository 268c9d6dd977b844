; Multiplier, rounding, division and normalisation. Rows as in cf_alu: SR at X:(r7), A1 at Y:(r7).
	org	p:$0000
	move	#$40,r7
; row $40: 0.5 x 0.5
	move	#>$400000,x0
	move	#>$400000,y0
	andi	#0,ccr
	mpy	y0,x0,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $41: -1 x -1 = +1.0 in the extension
	move	#>$800000,x0
	move	#>$800000,y0
	andi	#0,ccr
	mpy	y0,x0,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $42: mac accumulates
	move	#>$100000,a
	move	#>$400000,x1
	move	#>$200000,x0
	andi	#0,ccr
	mac	x1,x0,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $43: mac with the product negated
	clr	b
	move	#>$400000,y1
	move	#>$400000,y0
	andi	#0,ccr
	mac	-y1,y0,b
	movec	sr,x:(r7)
	move	b1,y:(r7)+
; row $44: mpyr rounds exactly-half to even (zero)
	move	#>$000001,x0
	move	#>$400000,y0
	andi	#0,ccr
	mpyr	y0,x0,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $45: macr rounds exactly-half to even (up)
	move	#>$000001,a
	andi	#0,ccr
	macr	y0,x0,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $46: rnd above half rounds up
	move	#>$123456,a
	move	#>$800001,a0
	andi	#0,ccr
	rnd	a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $47: mac overflow sets V and L
	move	#$7f,a2
	move	#>$ffffff,a1
	move	#>0,a0
	move	#>$800000,x0
	move	#>$800000,y0
	andi	#0,ccr
	mac	y0,x0,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $48: rnd in scale-down mode rounds at bit 24
	move	#>$000003,a
	andi	#0,ccr
	ori	#$04,mr
	rnd	a
	andi	#$f3,mr
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; positive fractional division 0.125 / 0.5 = 0.25, quotient in A0
	move	#>$100000,a
	move	#>$400000,x0
	andi	#$fe,ccr
	rep	#24
	div	x0,a
	move	a0,x:$60
; normalise $000400 (12 shifts), exponent change in R0
	move	#>$000400,b
	move	#0,r0
	tst	b
	rep	#24
	norm	r0,b
	stop
; expect x:$40=$0310 y:$40=$200000
; expect x:$41=$0320 y:$41=$800000
; expect x:$42=$0310 y:$42=$200000
; expect x:$43=$0318 y:$43=$e00000
; expect x:$44=$0314 y:$44=$000000
; expect x:$45=$0310 y:$45=$000002
; expect x:$46=$0310 y:$46=$123457
; expect x:$47=$036a y:$47=$7fffff
; expect x:$48=$0310 y:$48=$000004
; expect x:$60=$200000
; expect b=$00400000000000 r0=$fff4
