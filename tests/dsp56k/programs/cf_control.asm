; Program control: DO/ENDDO/REP loops, subroutines, bit operations, control-register moves,
; MOVEM/MOVEP, the system stack, Tcc and the data ROM switch.
	org	p:$0000
	clr	a
	move	#>1,x0
	do	#5,loop1
	add	x0,a
loop1
	move	a1,x:$30
; nested loops, 3 x 4
	clr	b
	do	#3,outer
	do	#4,inner
	add	x0,b
inner
	nop
outer
	move	b1,x:$31
; ENDDO leaves a loop early and cleans the stack
	clr	a
	move	#>3,y1
	do	#100,endl
	add	x0,a
	cmp	y1,a
	jne	<next
	enddo
	jmp	<endl
next	nop
endl
	move	a1,x:$32
	movec	sp,x:$33
; REP restores LC
	movec	#$55,lc
	clr	a
	rep	#7
	add	x0,a
	move	a1,x:$34
	movec	lc,x:$35
; loop count from a register
	move	#>6,y0
	clr	a
	do	y0,regloop
	add	x0,a
regloop
	move	a1,x:$2f
; subroutines, both jump forms, conditional call
	clr	b
	jsr	<sub1
	jsr	sub1
	tst	b
	jseq	<sub1
	jsne	<sub1
	move	b1,x:$36
; bit operations on memory and registers
	move	#>$000f00,x1
	move	x1,x:$37
	andi	#0,ccr
	bset	#0,x:$37
	bclr	#8,x:<$37
	movec	sr,x:$38
	bchg	#23,x:$37
	btst	#1,x:$37
	movec	sr,x:$39
	move	#>$000010,a
	bset	#5,a
	move	a1,x:$3a
; bit-test jumps
	jset	#23,x:<$37,bitset
	move	#>$bad,x1
	move	x1,x:$3b
bitset	jclr	#0,x1,bitclr
	move	#>$bad,x1
bitclr	move	x1,x:$3b
	move	#>$001001,y1
	jsset	#12,y1,sub2
; control registers, MOVEM, MOVEP
	movec	#$12,m3
	movec	m3,x:$3c
	move	#>$123456,y1
	movem	y1,p:$100
	movem	p:$100,x0
	move	x0,x:$3d
	movep	#$654321,y:$ffc5
	movep	y:<<$ffc5,x:$3e
; the system stack by hand: writing SSH pushes, reading pops
	movec	#$1234,ssh
	movec	sp,x:$3f
	movec	ssh,y:$30
	movec	sp,y:$31
; Tcc with an address register transfer
	move	#>$000002,a
	move	#>$000001,y0
	move	#$77,r1
	move	#0,r2
	cmp	y0,a
	tgt	y0,b r1,r2
	tle	x0,a
	move	b1,y:$32
	move	r2,y:$33
	move	a1,y:$34
; the sine ROM appears with DE
	ori	#$04,omr
	nop
	move	y:$140,x1
	move	y:$100,y1
	andi	#$fb,omr
	move	x1,y:$35
	move	y1,y:$36
	movec	omr,y:$37
	stop

sub1	add	x0,b
	rts
sub2	move	#>$5a5a5a,x1
	move	x1,y:$38
	rts
; expect x:$30=$5 x:$31=$c x:$32=$3 x:$33=$0 x:$34=$7 x:$35=$55 x:$2f=$6 x:$36=$3
; expect x:$37=$800e01 x:$38=$0301 x:$39=$0300 x:$3a=$000030 x:$3b=$000f00
; expect y:$38=$5a5a5a x:$3c=$12 x:$3d=$123456 p:$100=$123456 y:$ffc5=$654321 x:$3e=$654321
; expect x:$3f=$1 y:$30=$1234 y:$31=$0 sp=$0
; expect y:$32=$000001 y:$33=$77 y:$34=$000002
; expect y:$35=$7fffff y:$36=$0 y:$37=$0
