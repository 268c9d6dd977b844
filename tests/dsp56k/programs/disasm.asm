; One instruction per line in the disassembler's own spelling; the test disassembles the
; words a56 made of each line and compares the text (case, blanks, < and > and leading
; zeros of hex numbers aside).
	org	p:$0
	nop
	move	#$12,x0
	move	#$ff,r3
	move	#>$123456,x0
	move	#>$abcdef,b
	move	x0,a
	move	b1,n7
	move	x:(r0)+,x0
	move	x:(r0)-n0,a
	move	y:(r5+n5),b1
	move	x:-(r3),r4
	move	x:$1234,n2
	move	y:<$12,y1
	move	a,x:<$3f
	move	r2,y:(r6)-
	move	l:(r1)+,a
	move	ab,l:$123
	move	l:<$10,x
	move	b10,l:(r4)+n4
	move	(r3)+n3
	move	(r5)-
	move	x:(r0)+,x0 a,y0
	move	b,x0 y0,y:(r4)+
	move	#$123456,x1 b,y1
	move	a,x1 #$654321,b
	move	a,x:(r0)+ x0,a
	move	y0,b b,y:(r1)
	mac	y0,x0,a x:(r0)+,x0 y:(r4)+,y0
	mpy	-x1,y0,b x:(r1)+n1,a y:(r5)-,b
	macr	-y1,x1,a a,x:(r2)- b,y:(r6)
	mpyr	x0,x0,b
	mac	y1,y0,a
	mpy	x0,y1,a
	tfr	b,a x:(r1)+,x1 y:(r5)-,y0
	addr	b,a
	tst	b
	cmp	a,b
	subr	a,b
	cmpm	b,a
	add	a,b
	rnd	a
	addl	a,b
	clr	b
	sub	b,a
	subl	b,a
	not	b
	add	x,a
	adc	y,b
	asr	a
	lsr	b
	sub	x,b
	sbc	y,a
	abs	b
	ror	a
	asl	b
	lsl	a
	neg	b
	rol	a
	add	x0,a
	tfr	y0,b
	or	x1,a
	eor	y1,b
	sub	x0,b
	cmp	y0,a
	and	x1,b
	cmpm	y1,a
	andi	#$fc,mr
	ori	#$3,ccr
	andi	#$bf,omr
	bchg	#3,x:<<$ffe8
	bclr	#0,y:(r0)+
	bset	#23,x:$1234
	btst	#5,y:<$20
	bset	#5,a
	bset	#9,sr
	bclr	#1,omr
	btst	#0,x:(r4+n4)
	div	y0,b
	div	x1,a
	do	#$a,$60
	do	x:(r0),$60
	do	y:<$10,$60
	do	a,$60
	do	lc,$60
	enddo
	illegal
	jeq	<$123
	jcs	$40
	jcs	(r1)
	jclr	#0,x:<<$ffe9,$4a
	jset	#3,y:<$20,$20
	jsclr	#1,x:(r0)+,$30
	jsset	#2,x1,$1234
	jset	#23,a,$10
	jmp	<$40
	jmp	$1234
	jmp	(r5)+n5
	jsne	<$123
	jsr	<$100
	jsr	$1234
	jsr	(r0)
	jsgt	(r3)-
	jnn	<$10
	jle	<$10
	lua	(r0)+n0,r1
	lua	(r2)-,n3
	movec	#$2,omr
	movec	a,lc
	movec	x:(r0)+,m0
	movec	m7,y:$1234
	movec	#$1234,la
	movec	x:<$12,sr
	movec	ssh,x0
	movec	y0,ssl
	movem	p:(r0)+,x0
	movem	a,p:$1234
	movem	p:<$12,sp
	movep	x:<<$ffeb,a
	movep	a,x:<<$ffeb
	movep	#$12,x:<<$ffe8
	movep	x:(r0)+,x:<<$ffeb
	movep	p:(r1)+,x:<<$ffeb
	movep	y:<<$ffc0,x:$100
	movep	x:<<$ffeb,p:(r2)
	movep	y:<<$ffc7,y:(r3)+
	norm	r3,b
	rep	#$a
	asl	a
	rep	x0
	asl	a
	rep	y:(r3)
	asl	a
	rep	x:<$5
	asl	a
	reset
	rti
	rts
	stop
	swi
	tcc	x0,b r7,r3
	tgt	b,a
	tmi	y1,a r0,r1
	wait
