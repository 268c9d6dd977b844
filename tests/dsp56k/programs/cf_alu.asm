; Data ALU arithmetic and logic: one row per case. Each row clears the CCR, sets up,
; runs one instruction, then stores SR at X:(r7) and A1 at Y:(r7), r7 counting from $40.
	org	p:$0000
	move	#$40,r7
; row $40: add with E set
	andi	#0,ccr
	move	#>$400000,a
	move	#>$400000,x0
	add	x0,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $41: sub with borrow
	andi	#0,ccr
	clr	a
	andi	#0,ccr
	move	#>$000001,x0
	sub	x0,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $42: cmp equal leaves A alone
	move	#>$123456,a
	move	#>$123456,x0
	andi	#0,ccr
	cmp	x0,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $43: adc adds the carry
	clr	a
	move	#>$000000,x1
	move	#>$000001,x0
	andi	#0,ccr
	ori	#$01,ccr
	adc	x,a
	movec	sr,x:(r7)
	move	a0,y:(r7)+
; row $44: neg of the most negative value overflows
	move	#$80,a2
	move	#>0,a1
	move	#>0,a0
	andi	#0,ccr
	neg	a
	movec	sr,x:(r7)
	move	a2,y:(r7)+
; row $45: tst keeps the carry
	move	#>$800000,a
	andi	#0,ccr
	ori	#$01,ccr
	tst	a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $46: asl takes bit 55 into C
	move	#>$c00000,a
	andi	#0,ccr
	asl	a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $47: asr takes bit 0 into C
	move	#>$000001,a
	move	#>$000001,a0
	andi	#0,ccr
	asr	a
	movec	sr,x:(r7)
	move	a0,y:(r7)+
; row $48: lsl on A1 only
	move	#>$800001,a
	andi	#0,ccr
	lsl	a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $49: ror shifts the carry in
	move	#>$000002,a
	andi	#0,ccr
	ori	#$01,ccr
	ror	a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $4A: and to zero
	move	#>$f0f0f0,a
	move	#>$0f0f0f,x0
	andi	#0,ccr
	and	x0,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $4B: or
	move	#>$800000,a
	move	#>$000001,x0
	andi	#0,ccr
	or	x0,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $4C: not
	move	#>$00ffff,a
	andi	#0,ccr
	not	a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $4D: clr keeps the carry
	move	#>$123456,a
	andi	#0,ccr
	ori	#$01,ccr
	clr	a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $4E: abs
	move	#>$ffffff,a
	andi	#0,ccr
	abs	a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $4F: cmpm compares magnitudes
	move	#>$fffffe,a
	move	#>$000001,x0
	andi	#0,ccr
	cmpm	x0,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $50: sbc borrows the carry
	clr	a
	move	#>0,x1
	move	#>0,x0
	andi	#0,ccr
	ori	#$01,ccr
	sbc	x,a
	movec	sr,x:(r7)
	move	a0,y:(r7)+
; row $51: addl b,a = 2A + B
	move	#>$100000,a
	move	#>$000001,b
	andi	#0,ccr
	addl	b,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $52: addr b,a = A/2 + B
	move	#>$200000,a
	move	#>$100000,b
	andi	#0,ccr
	addr	b,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $53: subl b,a = 2A - B
	move	#>$100000,a
	move	#>$200000,b
	andi	#0,ccr
	subl	b,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $54: subr b,a = A/2 - B
	move	#>$400000,a
	move	#>$100000,b
	andi	#0,ccr
	subr	b,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $55: rol
	move	#>$400000,a
	andi	#0,ccr
	ori	#$01,ccr
	rol	a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $56: lsr
	move	#>$800001,a
	andi	#0,ccr
	lsr	a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $57: eor
	move	#>$f0f0f0,a
	move	#>$ffffff,x0
	andi	#0,ccr
	eor	x0,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $58: sub overflows past bit 55
	move	#$7f,a2
	move	#>$ffffff,a1
	move	#>0,a0
	move	#>$800000,x0
	andi	#0,ccr
	sub	x0,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
; row $59: tfr changes no flag
	move	#>$123456,b
	andi	#0,ccr
	ori	#$05,ccr
	tfr	b,a
	movec	sr,x:(r7)
	move	a1,y:(r7)+
	stop
; expect x:$40=$0320 y:$40=$800000
; expect x:$41=$0319 y:$41=$ffffff
; expect x:$42=$0314 y:$42=$123456
; expect x:$43=$0310 y:$43=$000002
; expect x:$44=$037a y:$44=$ffff80
; expect x:$45=$0309 y:$45=$800000
; expect x:$46=$0309 y:$46=$800000
; expect x:$47=$0311 y:$47=$800000
; expect x:$48=$0301 y:$48=$000002
; expect x:$49=$0308 y:$49=$800001
; expect x:$4a=$0304 y:$4a=$000000
; expect x:$4b=$0308 y:$4b=$800001
; expect x:$4c=$0308 y:$4c=$ff0000
; expect x:$4d=$0315 y:$4d=$000000
; expect x:$4e=$0310 y:$4e=$000001
; expect x:$4f=$0310 y:$4f=$fffffe
; expect x:$50=$0319 y:$50=$ffffff
; expect x:$51=$0310 y:$51=$200001
; expect x:$52=$0310 y:$52=$200000
; expect x:$53=$0314 y:$53=$000000
; expect x:$54=$0310 y:$54=$100000
; expect x:$55=$0308 y:$55=$800001
; expect x:$56=$0301 y:$56=$400000
; expect x:$57=$0300 y:$57=$0f0f0f
; expect x:$58=$036b y:$58=$7fffff
; expect x:$59=$0305 y:$59=$123456
; expect a=$00123456000000 b=$00123456000000
