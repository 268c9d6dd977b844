; The remaining operand forms: L: register pairs, bit operations on every operand kind, jumps
; through effective addresses, DO/REP from memory, MOVEP/MOVEM/MOVEC forms, class I immediates,
; the S flag and scaled reads, and RESET.
PBC	equ	$ffe0
HCR	equ	$ffe8
IPR	equ	$ffff
	org	p:$0000
	jmp	<start

	org	p:$0040
start	move	#>$111111,a
	move	#>$222222,b
	move	#>$333333,b0
	move	ab,l:$20
	move	ba,l:$21
	move	b10,l:$22
	move	l:$20,y
	move	y1,x:$24
	move	y0,y:$24
	move	l:$21,ba
	move	a,x:$23
	move	b,y:$23
; bit operations: Y: absolute, short and I/O forms, registers, the C flag
	move	#>$000100,x0
	move	x0,y:$30
	bchg	#8,y:$30
	bset	#1,y:<$30
	movep	#$000000,y:$ffc1
	bset	#4,y:<<$ffc1
	move	#>$000001,x1
	bchg	#0,x1
	move	#>$000008,y0
	andi	#0,ccr
	btst	#3,y0
	movec	sr,x:$31
	btst	#2,y0
	movec	sr,x:$32
; jumps through registers
	move	#jt1,r0
	nop
	jmp	(r0)
	move	#>$bad,x0
jt1	move	#jt2,r1
	andi	#0,ccr
	jcc	(r1)+
	move	#>$bad,x0
jt2	move	r1,x:$33
	move	#sub1,r2
	andi	#0,ccr
	jscs	(r2)
	jscc	(r2)
	jsclr	#0,y:$30,sub2
	jsset	#4,y:<<$ffc1,sub3
; DO and REP with counts from memory and registers
	move	#>4,x0
	move	x0,x:$34
	move	#$34,r3
	clr	a
	move	#>1,y1
	nop
	do	x:(r3),dl1
	add	y1,a
dl1
	move	x0,y:$34
	rep	y:<$34
	add	y1,a
	rep	x0
	add	y1,a
	move	a1,x:$35
; MOVEP between registers, memory and P space; MOVEM and MOVEC forms
	move	#>$abcdef,x0
	movep	x0,y:<<$ffc2
	movep	y:<<$ffc2,b
	move	#$100,r4
	nop
	movep	y:<<$ffc2,p:(r4)
	movem	p:(r4),y1
	move	y1,x:$36
	movem	y1,p:<$3f
	movem	p:<$3f,x1
	move	x1,x:$37
	move	#>$000005,x0
	move	x0,x:<$38
	movec	x:<$38,m5
	movec	m5,a
	move	a1,x:$39
	movep	#$1234,x:$ffe2
	movep	x:$ffe2,x:$3a
; class I with an immediate, short immediates into accumulators
	move	#$123456,x0 a,y0
	move	a,x1 #$654321,b
	move	x0,x:$3b
	move	b1,x:$3c
	move	#$ff,a
	move	a2,x:$3d
	move	a1,x:$3e
; the S flag on reads, and a read in scale-down mode
	move	#>$400000,a
	andi	#0,ccr
	move	a,x:$3f
	movec	sr,y:$3f
	move	#>$800000,a
	move	#$00,a2
	andi	#0,ccr
	ori	#$04,mr
	move	a,y:$40
	movec	sr,y:$41
	andi	#$f3,mr
; RESET puts the on-chip peripherals back, not the core
	movep	#$0c00,x:IPR
	bset	#3,x:<<HCR
	movep	#1,x:PBC
	move	#$5a,r5
	reset
	stop

sub1	move	#>$5a5a5a,x0
	move	x0,y:$31
	rts
sub2	move	#>$a5a5a5,x0
	move	x0,y:$32
	rts
sub3	move	#>$c3c3c3,x0
	move	x0,y:$33
	rts

; expect x:$20=$111111 y:$20=$222222 x:$21=$222222 y:$21=$111111 x:$22=$222222 y:$22=$333333
; expect x:$24=$111111 y:$24=$222222 x:$23=$111111 y:$23=$222222
; expect y:$30=$000002 y:$ffc1=$000010 x:$31=$0301 x:$32=$0300
; expect x:$33=$7b y:$31=$5a5a5a y:$32=$a5a5a5 y:$33=$c3c3c3
; expect x:$35=$c p:$100=$abcdef x:$36=$abcdef p:$3f=$abcdef x:$37=$abcdef m5=$5
; expect x:$39=$5 x:$3a=$1234
; expect x:$3b=$123456 y0=$000005 x1=$000005 x:$3c=$654321
; expect x:$3d=$ffffff x:$3e=$ff0000
; expect x:$3f=$400000 y:$3f=$0380 y:$40=$400000 y:$41=$0780
; expect x:$ffff=$0 x:$ffe8=$0 x:$ffe0=$0 r5=$5a
