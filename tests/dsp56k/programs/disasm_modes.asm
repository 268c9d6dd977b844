; Every addressing and update mode of the parallel moves, address-update moves, LUA and the
; ea forms, in the disassembler's own spelling (one instruction a line), so that each one
; disassembles back to its source and re-assembles to the same words.
	org	p:$0
	move	(r0)-n0
	move	(r4)-n4
	move	(r1)+n1
	move	(r5)+n5
	move	(r2)-
	move	(r6)-
	move	(r3)+
	move	(r7)+
	rnd	a (r3)-n3
	add	x0,b (r7)+n7
	asl	b (r5)-
	clr	a (r1)+
	lua	(r0)-n0,r7
	lua	(r4)-n4,n0
	lua	(r1)+n1,r6
	lua	(r5)+n5,n1
	lua	(r2)-,r5
	lua	(r6)-,n2
	lua	(r3)+,r4
	lua	(r7)+,n3
	move	x:(r0),x0 y:(r4),y1
	mac	y0,x0,a x1,x:(r1) y:(r5)+n5,b
	mpy	-y1,x1,b x:(r2),a y1,y:(r6)-
	sub	y,a b,x:(r3) y0,y:(r7)+
	move	x:(r1)+n1,x1 y:(r4),a
	mac	y0,x0,a a,x:(r2)+n2 y:(r5)+n5,y0
	mpy	-y1,x1,b x:(r3)+n3,b a,y:(r6)-
	sub	y,a x0,x:(r4)+n4 y0,y:(r3)+
	move	x:(r2)-,a y:(r4),b
	mac	y0,x0,a b,x:(r3)- y:(r5)+n5,y1
	mpy	-y1,x1,b x:(r4)-,x0 b,y:(r2)-
	sub	y,a x1,x:(r5)- y1,y:(r3)+
	move	x:(r3)+,b y:(r4),y0
	mac	y0,x0,a x0,x:(r4)+ y:(r1)+n1,a
	mpy	-y1,x1,b x:(r5)+,x1 y0,y:(r2)-
	sub	y,a a,x:(r6)+ y0,y:(r3)+
	move	x:(r0)-n0,x0
	move	b1,y:(r7)-n7
	move	l:(r0)-n0,ab
	move	y,l:(r7)-n7
	move	x:(r0)-n0,x1 a,y1
	move	b,x0 y1,y:(r7)-n7
	move	a,x:(r0)-n0 x0,a
	move	y0,b b,y:(r7)-n7
	jmp	(r0)-n0
	bset	#0,y:(r7)-n7
	movem	p:(r0)-n0,y1
	move	x:(r1)+n1,x0
	move	b1,y:(r6)+n6
	move	l:(r1)+n1,ab
	move	y,l:(r6)+n6
	move	x:(r1)+n1,x1 a,y1
	move	b,x0 y1,y:(r6)+n6
	move	a,x:(r1)+n1 x0,a
	move	y0,b b,y:(r6)+n6
	jmp	(r1)+n1
	bset	#1,y:(r6)+n6
	movem	p:(r1)+n1,y1
	move	x:(r2)-,x0
	move	b1,y:(r5)-
	move	l:(r2)-,ab
	move	y,l:(r5)-
	move	x:(r2)-,x1 a,y1
	move	b,x0 y1,y:(r5)-
	move	a,x:(r2)- x0,a
	move	y0,b b,y:(r5)-
	jmp	(r2)-
	bset	#2,y:(r5)-
	movem	p:(r2)-,y1
	move	x:(r3)+,x0
	move	b1,y:(r4)+
	move	l:(r3)+,ab
	move	y,l:(r4)+
	move	x:(r3)+,x1 a,y1
	move	b,x0 y1,y:(r4)+
	move	a,x:(r3)+ x0,a
	move	y0,b b,y:(r4)+
	jmp	(r3)+
	bset	#3,y:(r4)+
	movem	p:(r3)+,y1
	move	x:(r4),x0
	move	b1,y:(r3)
	move	l:(r4),ab
	move	y,l:(r3)
	move	x:(r4),x1 a,y1
	move	b,x0 y1,y:(r3)
	move	a,x:(r4) x0,a
	move	y0,b b,y:(r3)
	jmp	(r4)
	bset	#4,y:(r3)
	movem	p:(r4),y1
	move	x:(r5+n5),x0
	move	b1,y:(r2+n2)
	move	l:(r5+n5),ab
	move	y,l:(r2+n2)
	move	x:(r5+n5),x1 a,y1
	move	b,x0 y1,y:(r2+n2)
	move	a,x:(r5+n5) x0,a
	move	y0,b b,y:(r2+n2)
	jmp	(r5+n5)
	bset	#5,y:(r2+n2)
	movem	p:(r5+n5),y1
	move	x:-(r6),x0
	move	b1,y:-(r1)
	move	l:-(r6),ab
	move	y,l:-(r1)
	move	x:-(r6),x1 a,y1
	move	b,x0 y1,y:-(r1)
	move	a,x:-(r6) x0,a
	move	y0,b b,y:-(r1)
	jmp	-(r6)
	bset	#6,y:-(r1)
	movem	p:-(r6),y1
	move	x:$1234,n5
	move	#>$123456,y1
	move	l:$2345,b10
	move	#$abcdef,x0 b,y1
	stop
