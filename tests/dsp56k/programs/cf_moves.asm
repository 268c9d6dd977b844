; Parallel move classes: immediate, register, X:/Y:/L:, XY, class I and II, update; limiting.
	org	p:$0000
	clr	a
	clr	b
	move	#$12,x0			; data ALU register: the byte is a fraction, X0 = $120000
	move	#$34,n1			; address register file: right-aligned
	move	#$ff,r6
	move	#>$123456,x1
	move	#$20,r0
	move	#$30,r4
	move	#>$111111,y0
	nop
	move	x0,x:(r0)+ y0,y:(r4)+	; X:$20, Y:$30
	move	#$20,r1
	move	#$30,r5
	nop
	move	x:(r1)+,b y:(r5)+,y1
	move	#$01,a2			; A = $01:000000:000000 does not fit in 24 bits
	andi	#0,ccr
	move	a,x:$22			; limited to $7FFFFF, L set
	movec	sr,x:$23
	andi	#0,ccr
	move	#>$654321,b
	move	#$40,r2
	nop
	move	x:(r2)+,x0 b,y0		; class I X:R
	move	#>$000777,a
	move	#$42,r3
	nop
	move	a,x:(r3)+ x0,a		; class II X:R
	move	#$31,r4
	nop
	move	b,x1 y:(r4)+,y0		; class I R:Y
	move	y0,b b,y:(r4)+		; class II R:Y
	move	x,l:$24
	move	l:$24,a
	move	a10,l:<$25
	move	#3,n3
	nop
	move	(r3)+n3
	move	#>$aaaaaa,b0
	move	#$80,b2
	move	#>$000100,y1
	move	#>$000010,a
	add	y1,a a,x:$26		; the move sees A before the add
	ori	#$08,mr			; scale up: reads of A are doubled
	move	a,x:$27
	andi	#$f7,mr
	move	a1,x:<$28
	stop

	org	x:$40
	dc	$abcdef
	org	y:$31
	dc	$13579b
; expect x0=$abcdef x1=$654321 y0=$13579b y1=$000100 n1=$0034 r6=$00ff
; expect x:$20=$120000 y:$30=$111111 r0=$21 r1=$21 r5=$31
; expect x:$22=$7fffff x:$23=$0340
; expect x:$42=$000777 r2=$41 r3=$46 r4=$33
; expect y:$32=$654321
; expect x:$24=$654321 y:$24=$abcdef x:$25=$654321 y:$25=$abcdef
; expect b=$8013579baaaaaa
; expect x:$26=$000010 a=$00000110000000 x:$27=$000220 x:$28=$000110
